// kestin's messages, exactly as the listings and scripts expect them.
#pragma once

namespace kestin::msg {

// Goes through report, so parsing carries on and the first directory stays in prefix.
constexpr const char *kInfoOnlyOneI = "%s: Info: only one -I allowed, second one ignored\n";
// Despite "Info", parse_options hands this to fail, so an unknown option ends the run with status
// 1.
constexpr const char *kInfoIgnored = "%s: Info: (%s) ignored\n";
constexpr const char *kUsage =
    "Usage: %s [-h] [-d] [-S] [-Idirectory] [-p procname] [-s section] file...\n";
// Has no conversions of its own; parse_options prints it through a "%s" format.
constexpr const char *kNeedTwoHex = "-A option requires two hex address\n";
constexpr const char *kBadEnd = "Erronous end address for -A\n";
constexpr const char *kBadHex = "Badly formed hex number: %s\n";
constexpr const char *kCannotOpen = "%s: Error: cannot open %s\n";
constexpr const char *kCannotLdaopen = "%s: Error: cannot ldaopen %s\n";
constexpr const char *kNoSection = "%s: Warning: %s has no %s section\n";
constexpr const char *kCannotLdrseek = "cannot ldrseek section %s\n";
constexpr const char *kCannotFreadReloc = "cannot FREAD relocation for %s\n";
constexpr const char *kCannotAllocReloc = "cannot allocate relocation for section %s\n";
constexpr const char *kCannotSeekReloc = "can't seek to relocation for %s section\n";
constexpr const char *kCannotReadReloc = "cannot read relocation for %dth section\n";
constexpr const char *kNoSymtab = "%s: Error: file has no symbol table-- cannot look for procedure %s\n";
constexpr const char *kNotFound = "%s: Error: %s not found\n";
constexpr const char *kOutsideRange = "Address specified with -A is outside section range\n";
constexpr const char *kSortingProcedures = "While sorting procedures";
constexpr const char *kLdgetpdFailure = "%s: Error: ldgetpd failure\n";
constexpr const char *kCannotFindSymbol = "%s: Error: cannot find %dth symbol\n";
constexpr const char *kBadProcIndex = "bad index into proc table %d\n";
// main prints this while two or more files follow, so of three files the first alone gets it.
constexpr const char *kFileHeading = "\n%s:\n";
// The precision stops at 14 characters, so a name of that length needs no NUL after it.
constexpr const char *kMemberName = "%s:%.14s";
constexpr const char *kProcHeading = "%s:\n";
// The address has no padding and the word has eight digits: 0x400 and 0x1f give "0x400:", a tab
// and "0000001f".
constexpr const char *kPlainPrefix = "  0x%x:\t%08x\t";
constexpr const char *kLinePrefix = "  [%s: %3d] 0x%x:\t%08x\t";
constexpr const char *kFileAnnounce = "File '%s':\n";
constexpr const char *kSkipping = "Skipping source listing to line %d...\n";
// Adds no newline, so the line ends where the text brings its own.
constexpr const char *kSourceLine = "%d: %s";
constexpr const char *kCannotAccessLine = "%s: %d: Cannot access line\n";

}  // namespace kestin::msg
