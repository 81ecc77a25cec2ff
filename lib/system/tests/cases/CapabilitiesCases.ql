package {
    import vantel.system.Capabilities;

    public class CapabilitiesCases {
        public static function main(): void {
            trace(Capabilities.manufacturer, "|", Capabilities.os, "|", Capabilities.cpuArchitecture, "|",
                  Capabilities.screenColor);
            trace("language", Capabilities.language, Capabilities.languages.length, Capabilities.languages.join(","));
            trace("screen", Capabilities.screenResolutionX, Capabilities.screenResolutionY,
                  Capabilities.pixelAspectRatio, Capabilities.screenDPI);
            trace("processes", Capabilities.supports32BitProcesses, Capabilities.supports64BitProcesses,
                  Capabilities.hasIME);
            trace("touch", Capabilities.touchscreenType, "printing", Capabilities.hasPrinting);
            trace("multichannel", Capabilities.hasMultiChannelAudio(null), Capabilities.hasMultiChannelAudio("ac3"));
            // What the shell does not fill reads as the empty answer of its kind.
            trace("unset", Capabilities.version, Capabilities.playerType, Capabilities.hasAudio,
                  Capabilities.hasTLS, Capabilities._internal, Capabilities.maxLevelIDC);
        }
    }
}
