// International host names to their ASCII form: each label is prepared
// (with deliberately tiny mapping, normalisation and check tables), checked
// against the host-name rules and, when it holds non-ASCII code points,
// written as "xn--" and its Punycode. The tables are small by contract:
// nothing compares this output with a full conversion for a security
// decision; hosts are compared in their ASCII forms.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

// Detail codes of a failed conversion.
enum IdnaDetail : int32_t {
    kIdnaOk = 0,
    kIdnaBadArgument = 1,
    kIdnaTooLong = 3,
    kIdnaProhibited = 201,
    kIdnaZeroCodePoint = 202,
    kIdnaBidiEnds = 203,
    kIdnaBidiMixed = 204,
    kIdnaNothingToNormalize = 205,
    kIdnaDecompositionTooLong = 207,
    kIdnaMappedToNothing = 208,
    kIdnaAboveUnicode = 209,
    kIdnaDisallowedAscii = 300,
    kIdnaHyphenAtEdge = 301,
    kIdnaAlreadyEncoded = 302,
    kIdnaLabelLength = 303,
    kIdnaUnpairedSurrogate = 400,
};

// 1 for a null pointer, a count below 1 or an output length below 256;
// otherwise the output is zeroed and the result is 0 (outputLength = the
// bytes written) or 4 with the failing step's detail code.
int idnaHostToAscii(const uint16_t* units, int32_t count, char* output, int32_t* outputLength,
                    int32_t* detail);

int32_t idnaDomainToAscii(const uint16_t* units, int32_t count, char* output, int32_t outputLength,
                          int32_t* written);
// Into a buffer of at least 256 bytes.
int32_t idnaLabelToAscii(const uint16_t* units, int32_t count, char* output, int32_t outputLength,
                         int32_t* written);
int32_t nameprepLabel(const uint16_t* units, int32_t count, std::vector<uint32_t>& out);
int32_t punycodeEncodeLabel(const std::vector<uint32_t>& label, char* output, int32_t outputLength,
                            int32_t* written);
// RFC 3492 with its published parameters, lower-case digits.
int32_t punycodeEncode(const uint32_t* codePoints, int32_t count, char* output, int32_t outputLength,
                       int32_t* written);

} // namespace player
