// The content-file versions at which the player's behaviour changes, each
// named for what changed. A version is the first one with the new
// behaviour: content of that version and later has it (`version >= k...`),
// earlier content keeps the old one (`version < k...`).
#pragma once

#include <cstdint>

namespace player::contentversion {

// ---- 5

// The one version whose XML declarations and document types stay out of
// the node tree (`version == k...`).
inline constexpr int32_t kXmlDeclarationsPassedOver = 5;

// ---- 6

// Texts are UTF-8 and strings Unicode (the code-page flag then chooses the
// system code page); earlier content's strings are 8-bit code-page bytes.
inline constexpr int32_t kUnicodeText = 6;
// String.split keeps its limit and its empty-separator rules.
inline constexpr int32_t kStringSplitRules = 6;
// A name not exported by the file is looked up in the files it imports.
inline constexpr int32_t kExportsOfImports = 6;
// A font record carries its language; before, the encoding flag gives it.
inline constexpr int32_t kFontLanguageField = 6;
// Pending legacy actions run after the frame's pacing step, and a frame
// paced by its sound catches up with the time it lags.
inline constexpr int32_t kPacedFrameActions = 6;
// Blend mode 15 (a shader) reads back as an empty name.
inline constexpr int32_t kEmptyShaderBlendName = 6;
// Focus is read and set by instance paths, sprites taking it as buttons do.
inline constexpr int32_t kFocusByInstancePath = 6;
// A node runs its actions on its own timeline, not its timeline's target.
inline constexpr int32_t kOwnActionTimeline = 6;
// XML ends at white space before the end of the text.
inline constexpr int32_t kXmlEndsAtTrailingSpace = 6;
// An XML document has a script-set content type.
inline constexpr int32_t kXmlContentType = 6;
// Functions keep their lexical scope chain, run on the timeline they were
// made on and have super.
inline constexpr int32_t kLexicalScopes = 6;
// Script knows security domains: objects of older content, or of no
// content file, are no longer any script's to use.
inline constexpr int32_t kSecurityDomains = 6;
// A timeline's script object answers events through its handler methods.
inline constexpr int32_t kScriptEventHandlers = 6;

// Names flagged for the sixth and seventh version show to a script object's
// lookups (earlier content has them cleared).
inline constexpr int32_t kSixthVersionNames = 6;
// The charCode of an empty string is NaN, not 0.
inline constexpr int32_t kEmptyCharCodeNaN = 6;
// Numbers are read from hexadecimal strings ("0x...") by running code too.
inline constexpr int32_t kHexNumberStrings = 6;
// `_global` names the global object in target paths.
inline constexpr int32_t kGlobalObject = 6;
// A mouse outside the stage's surface still reaches the content.
inline constexpr int32_t kMouseOutsideStage = 6;
// Button nodes get their own timeline on placement.
inline constexpr int32_t kButtonTimelines = 6;
// The focus rectangle property reads the node's own setting, not the view's.
inline constexpr int32_t kFocusRectProperty = 6;
// HTML text skips white space between tags in versions 6 and 7 only
// (`version >= kHtmlSkipsTagSpace && version < kHtmlKeepsTagSpace`).
inline constexpr int32_t kHtmlSkipsTagSpace = 6;
// URL loads of versions 6 and 7 wait an hour; from the eighth they take the
// script's own timeout (`version >= kHourUrlTimeout && version < kScriptUrlTimeout`).
inline constexpr int32_t kHourUrlTimeout = 6;

// ---- 7

// Names are case-sensitive and scoped variables follow the scope chain
// rules of the seventh version; `undefined` reads as "undefined".
inline constexpr int32_t kScopeRules = 7;
// A text field made by script goes into its clip's own movie.
inline constexpr int32_t kTextFieldInOwnMovie = 7;
// An array's numeric names stop setting its elements.
inline constexpr int32_t kArrayNamesNotIndexes = 7;
// Array methods read the length once, and a property's watcher may run
// again while it is running.
inline constexpr int32_t kArrayLengthReadOnce = 7;
// A text field checks its scroll on every change.
inline constexpr int32_t kFieldScrollCheck = 7;
// A line break inside an XML attribute value is allowed.
inline constexpr int32_t kXmlAttributeLineBreaks = 7;
// A colour transform that changes only alpha is applied to bitmaps as an
// alpha change.
inline constexpr int32_t kAlphaOnlyBitmapTransform = 7;
// A text format's extent is measured in a field of the asked width and
// reports the ascent, the descent and the field's size.
inline constexpr int32_t kTextExtentMeasures = 7;
// Security contexts match their own domain exactly, not its superdomain,
// and allows from insecure connections need their own call.
inline constexpr int32_t kExactDomainMatching = 7;

// A refused load tells its target with undefined data.
inline constexpr int32_t kRefusedLoadNotified = 7;
// Setting a month without a day clamps the day to the new month's last.
inline constexpr int32_t kSetMonthClampsDay = 7;

// ---- 8

// Matrices are float (text fields' too, when the host allows), and text
// is drawn with the advanced anti-aliasing by default.
inline constexpr int32_t kFloatMatrices = 8;
inline constexpr int32_t kAdvancedTextAntiAlias = 8;
// A moved text field keeps its layout.
inline constexpr int32_t kMovedFieldKeepsLayout = 8;
// URL loads report their HTTP status, and a POST without data stays a POST.
inline constexpr int32_t kHttpStatusEvents = 8;
// The focus rectangle follows the node's bounds on the stage.
inline constexpr int32_t kFocusRectBounds = 8;
// Buttons and clips have a scale-9 grid.
inline constexpr int32_t kScale9Grid = 8;
// A line style's alpha is a Number.
inline constexpr int32_t kFractionalLineAlpha = 8;
// A field's own script object is its node's, and text formats have the
// properties of the eighth version.
inline constexpr int32_t kTextFieldObjects = 8;
// A node under a collapsing matrix draws nothing.
inline constexpr int32_t kCollapsedMatrixDrawsNothing = 8;
// Morph fills interpolate their bitmap matrix, and bitmap fills are drawn
// through their inverse with the eighth version's sampling.
inline constexpr int32_t kBitmapFillMatrices = 8;
// Objects read from a legacy stream get the Object prototype.
inline constexpr int32_t kQmfObjectPrototype = 8;
// The old channel limit no longer holds for sounds of this version.
inline constexpr int32_t kUnlimitedSoundChannels = 8;
// The encrypted RTMP schemes are refused.
inline constexpr int32_t kEncryptedRtmpRefused = 8;
// Net streams carry sound to timelines, and video shows on one display.
inline constexpr int32_t kStreamSoundAndDisplay = 8;
// The rasterizer's deeper layer stack and its split of wide curves.
inline constexpr int32_t kDeepRasterStack = 8;
// Local files get their sandboxes: exact settings, the local-with-file
// sandbox, allow lists and requests kept per context.
inline constexpr int32_t kLocalSandboxes = 8;
// Gradient fills and line styles take the eighth version's arguments (more
// stops, spread, interpolation and focal point; line flags and miter).
inline constexpr int32_t kGradientArguments = 8;
// Text format sizes, tab stops, indents and extents are Numbers.
inline constexpr int32_t kFractionalTextFormats = 8;
// A drawn line's or curve's bounds grow by its stroke's margin, not by the
// line thickness around its ends.
inline constexpr int32_t kStrokeMarginBounds = 8;

// Names flagged for the eighth version show (their getters run).
inline constexpr int32_t kEighthVersionNames = 8;
// The one version whose collector runs in its own mode; a tree with content
// of this version or later above it counts as of it.
inline constexpr int32_t kCollectorEighthMode = 8;
// The one version that gets its query variables at every push of the data.
inline constexpr int32_t kQueryVariablesEveryPush = 8;
// The one version whose stream seek is done at once, when the data is there.
inline constexpr int32_t kSeekDoneAtOnce = 8;
// A load into a target object replaces an earlier one queued for it.
inline constexpr int32_t kRequestReplacesSameTarget = 8;
// Date's time now is rounded to the whole millisecond, and a negative time of
// day wraps into the day.
inline constexpr int32_t kRoundedDateNow = 8;
inline constexpr int32_t kPositiveTimeOfDay = 8;
// A style sheet's block may start after white space.
inline constexpr int32_t kCssBlockSpace = 8;
// XML ids map into the document's idMap object, not the document itself.
inline constexpr int32_t kXmlIdMap = 8;
// Global bounds come from the node's bounds on the stage.
inline constexpr int32_t kStageGlobalBounds = 8;
// A text field record carries its maximum length and layout.
inline constexpr int32_t kFieldLayoutRecord = 8;
inline constexpr int32_t kHtmlKeepsTagSpace = 8;
inline constexpr int32_t kScriptUrlTimeout = 8;
// A wrapped image fills its shape with the unsmoothed clipped bitmap fill.
inline constexpr int32_t kUnsmoothedWrappedImages = 8;

// ---- 9

// Script changes to a node's place mark it script-touched.
inline constexpr int32_t kScriptTouchedFlag = 9;
// Filters of a loaded file's target, a scaled stage's content size, a
// kept "%00" in URL-encoded text.
inline constexpr int32_t kLoadedTargetFilters = 9;
inline constexpr int32_t kScaledStageSize = 9;
inline constexpr int32_t kUrlEncodedNul = 9;
// Sprites in button mode show the hand cursor.
inline constexpr int32_t kButtonModeSprites = 9;
// Loaded variables have checkPolicyFile.
inline constexpr int32_t kCheckPolicyFile = 9;
// Depths and frame numbers reach the large range.
inline constexpr int32_t kLargeDepthRange = 9;
// A node's bounds grow by its raster factor.
inline constexpr int32_t kRasterFactorBounds = 9;
// Sockets read in large blocks.
inline constexpr int32_t kLargeSocketReads = 9;
// Legacy bitmap colours are premultiplied, and a displacement map whose
// source is its destination reads a copy of the source.
inline constexpr int32_t kPremultipliedLegacyColours = 9;
// Glyphs are drawn with the LCD filter.
inline constexpr int32_t kLcdGlyphFilter = 9;
// The platform reports the newer manufacturer.
inline constexpr int32_t kNewerManufacturer = 9;
// Local connections check the sender's kind.
inline constexpr int32_t kLocalConnectionKinds = 9;
// Fonts are also looked up in the files a file imports.
inline constexpr int32_t kFontsOfImports = 9;
// Script between files of two security contexts is checked.
inline constexpr int32_t kCrossScriptChecks = 9;
// Local-trusted content keeps its own sandbox.
inline constexpr int32_t kTrustedLocalSandbox = 9;
// A field's horizontal scroll is in pixels.
inline constexpr int32_t kPixelScrollH = 9;

// Names flagged for the ninth version show.
inline constexpr int32_t kNinthVersionNames = 9;
// A file that asks for QL3 script may be of this version or later (an
// earlier one asking for it is a content error).
inline constexpr int32_t kQl3Content = 9;
// A load into a level replaces an earlier one queued for it.
inline constexpr int32_t kRequestReplacesSameLevel = 9;
// A fallback font is looked up in all four styles.
inline constexpr int32_t kFallbackFontStyles = 9;
// Glyphs are laid out on the half-pixel grid.
inline constexpr int32_t kHalfPixelGlyphs = 9;

// ---- 10

// Script colours of bitmap fills are premultiplied, stage sizes are kept,
// text escapes as a whole, and Dictionary exists (an older file's messages
// read one as a plain object).
inline constexpr int32_t kPremultipliedScriptColours = 10;
inline constexpr int32_t kKeptStageSize = 10;
inline constexpr int32_t kWholeTextEscapes = 10;
inline constexpr int32_t kDictionaries = 10;
// Bitmaps reach the larger size.
inline constexpr int32_t kLargeBitmaps = 10;
// A timeline reset by script skips its next advance.
inline constexpr int32_t kSkipAdvanceAfterReset = 10;
// Direct drawing, extended shapes' winding rule, exact fill bounds and the
// tenth version's bounds mapping.
inline constexpr int32_t kExactFillBounds = 10;
inline constexpr int32_t kShapeWindingRule = 10;
inline constexpr int32_t kStraightDirectDraw = 10;
// The microphone's codecs, looped sounds' restart and their mixing.
inline constexpr int32_t kMicrophoneCodecs = 10;
inline constexpr int32_t kSoundLoopRestart = 10;
// Decoded video posts its render event.
inline constexpr int32_t kVideoRenderEvents = 10;
// An HTTP error's body is delivered.
inline constexpr int32_t kHttpErrorBodies = 10;
// A script video has its own character instead of the file's shared one.
inline constexpr int32_t kOwnVideoCharacters = 10;

// Version flags no longer hide a script object's names.
inline constexpr int32_t kUnflaggedNames = 10;
// The first version with a compatibility level (level 1); each later
// version up to the last one known takes the next level.
inline constexpr int32_t kFirstCompatibilityLevel = 10;
// The context menu has the clipboard items.
inline constexpr int32_t kClipboardMenuItems = 10;
// An MP3 sound of unknown length counts it in 44.1 kHz samples.
inline constexpr int32_t kMp3LengthAt44k = 10;
// A null connection's play checks only string URLs.
inline constexpr int32_t kNullPlayChecksStrings = 10;
// A database left in a transaction is rolled back on close, not committed.
inline constexpr int32_t kRollbackOnClose = 10;
// A stream may be played by a null name.
inline constexpr int32_t kNullStreamName = 10;
// Glyphs fitted to pixels are fitted by glyph index too.
inline constexpr int32_t kPixelFitGlyphIndexes = 10;
// A filter drawn onto its own source reads a copy; a shadow's bounds are
// the clipped ones.
inline constexpr int32_t kInPlaceFilterCopy = 10;
inline constexpr int32_t kShadowClippedBounds = 10;

// ---- 11 and later

// Loader contexts carry parameters, and a local connection message refused
// for its sender kind is cleared.
inline constexpr int32_t kLoaderContextParameters = 11;
inline constexpr int32_t kRefusedMessageCleared = 11;
// Children's bounds are mapped exactly; streams post data events and
// complete play status.
inline constexpr int32_t kExactChildBounds = 12;
inline constexpr int32_t kStreamDataEvents = 12;
inline constexpr int32_t kSeekNotifications = 12;
// Text fields take font sizes past 127.
inline constexpr int32_t kLargeFontSizes = 12;
// Sockets report output progress, text formats apply as the thirteenth
// version does, edges are float, bitmaps are unlimited in size, timers made
// in a pass wait for the next, and cubic curves are drawn.
inline constexpr int32_t kSocketOutputProgress = 13;
inline constexpr int32_t kTextFormatRules = 13;
inline constexpr int32_t kFloatEdges = 13;
inline constexpr int32_t kUnlimitedBitmaps = 13;
inline constexpr int32_t kTimersWaitForPass = 13;
inline constexpr int32_t kCubicCurves = 13;
// Decoded frames are counted as rendered; an AVC stream's configuration is
// dropped on a seek.
inline constexpr int32_t kRenderedFrameCounts = 15;
// A proxy's CONNECT line ends without a space.
inline constexpr int32_t kConnectLineWithoutSpace = 17;

// A stream posts the end of its sequence, and no longer posts a buffer
// flush when it ends.
inline constexpr int32_t kEndOfSequenceEvents = 11;
inline constexpr int32_t kNoFlushAtEnd = 11;
// Content may be LZMA-compressed; the PNG gamma table is rounded as the
// thirteenth version does; embedded fonts' sizes follow the field's sample
// factor.
inline constexpr int32_t kLzmaContent = 13;
inline constexpr int32_t kPngGammaRounding = 13;
inline constexpr int32_t kSampledEmbeddedFontSize = 13;
// A sound's generated PCM is held to its length limit (an error past it).
inline constexpr int32_t kPcmLengthLimit = 21;
// The last version with a compatibility level of its own.
inline constexpr int32_t kLastCompatibilityLevel = 21;
// Datagram sockets are supported.
inline constexpr int32_t kDatagramSockets = 31;

} // namespace player::contentversion
