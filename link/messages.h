// The exact texts of telmar's messages that more than one unit or a test names.
#pragma once

namespace msg {
// These are printf-style formats: the conversions in each fix the number, order and type of the
// arguments at its callers, so a text and its calls have to change together.
inline constexpr const char *kUsage = "%s: Usage: %s [options] file [...]\n";
inline constexpr const char *kNameLine = "%s:\n";
inline constexpr const char *kInternalError = "Internal error in %s: ";
inline constexpr const char *kFormatError = "Object file format error in: ";
inline constexpr const char *kInternalLimit = "Internal limit reached in %s: ";
inline constexpr const char *kUnknownFlag = "Unknown flag: %s\n";
// The dash is in the text, so the argument is the flag's name without it; kUnknownFlag prints its
// argument as it stands.
inline constexpr const char *kSharedIncompat = "-%s: incompatible with shared link\n";
inline constexpr const char *kIncompatR = "-%s: incompatible with -r\n";
inline constexpr const char *kArgMissing = "-%s: argument missing\n";
// Differs from kArgMissing only in its capitals; merging the two would change an exact text.
inline constexpr const char *kArgMissingCap = "-%s: Argument Missing\n";
inline constexpr const char *kNotSupported = "-%s: flag not yet supported\n";
inline constexpr const char *kBadHex = "Badly formed hex number: %s\n";
inline constexpr const char *kDynamicCoff = "Linking of dynamic COFF executables no longer supported\n";
inline constexpr const char *kNoObject = "Error: No object file linked\n";
inline constexpr const char *kCantOpen = "Can't open: %s (%s)\n";
inline constexpr const char *kCantCreate = "Can't create output file (%s)\n";
// close_output passes the temporary name, the final name and the strerror text, in that order.
inline constexpr const char *kCantLink = "Can't link %s to %s (%s)\n";
inline constexpr const char *kWriteFailed = "Fatal error in writing to final object file (%s)\n";
inline constexpr const char *kOutbufMemory = "Ran out of memory for output buffers\n";
inline constexpr const char *kBadLseek = "bad offset in lseek_outbuf()\n";
inline constexpr const char *kGpwarnMemory = "Ran out of memory for gpwarn tables\n";
inline constexpr const char *kListMemory = "cannot allocate %s list";
}  // namespace msg
