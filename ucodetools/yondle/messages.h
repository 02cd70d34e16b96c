// yondle's message texts.
#pragma once

namespace yondle::msg {

// Command line.
inline constexpr const char *kInfileTwice = "%s: u-code input file %s already specified; %s ignored.\n";
// The arguments are the program name, the name kept and the name ignored, in that order.
inline constexpr const char *kOutfileTwice = "%s: u-code output file %s already specified; %s ignored.\n";
inline constexpr const char *kSymfileTwice = "%s: symbol table file %s already specified; %s ignored.\n";
inline constexpr const char *kFeedbackTwice = "%s: feedback file %s already specified; %s ignored.\n";
// The second argument is the option word itself, met as the last word of the command line.
inline constexpr const char *kNoValue = "%s: no value for %s.\n";
inline constexpr const char *kNoFilename = "%s: no filename for %s.\n";
inline constexpr const char *kNotRecognized = "%s: %s is not a recognized option.\n";
inline constexpr const char *kNoInfile = "%s: u-code input file not specified.\n";
inline constexpr const char *kNoOutfile = "%s: u-code output file not specified.\n";
// Reported only when a feedback file is given, as the symbol table is otherwise optional.
inline constexpr const char *kNoSymfile = "%s: symbol table file not specified.\n";
// Takes the program name alone and is printed once, after the separate error messages.
inline constexpr const char *kUsage =
    "Usage is: %s infile [-f feedbackfile -t symfile] -o outfile [options...]\noptions are:\n\t-G n\n"
    "\t-g<0-3>\n\t-O<0-4>\n\t-Olimit n\n\t-debug\n\t-v\n\t-i file\n\t-inline_all\n\t-noinline\n"
    "\t-no_init_to_ass\n\t-no_promotion\n\t-growth_limit x\n\t-space_time x\n";

// Driver.
inline constexpr const char *kNoBgn = "U-code file does not begin with BGN.\n";

// Files: after fatal's prefix.
inline constexpr const char *kOpenInput = "opening u-code input %s.";
// The file messages in this group take the file name alone and have no newline of their own.
inline constexpr const char *kStatus = "getting status on %s.";
inline constexpr const char *kReadInput = "reading u-code input %s.";
inline constexpr const char *kOpenOutput = "opening u-code output %s.";
inline constexpr const char *kWriteOutput = "writing u-code output %s.";
inline constexpr const char *kOpenFeedback = "opening feedback input %s.";
inline constexpr const char *kReadFeedback = "reading feedback file %s.";
// The closing comma and blank let a file message finish the line.
inline constexpr const char *kFatalPrefix = "%s: %s, ";
inline constexpr const char *kFatalUnknown = "%s: error %d (error code unknown), ";

// Files: whole messages.
inline constexpr const char *kNoUcodeArray = "%s: unable to allocate %d byte u-code array.\n";
inline constexpr const char *kReadbinary = "%s: st_readbinary failed on %s.\n";
// %d takes an int, so a wider size must be narrowed before the call.
inline constexpr const char *kNoFeedbackBuffer = "%s: unable to allocate %d byte feedback buffer.\n";
// The stamp found comes first and the expected one second, both in hexadecimal without a 0x
// prefix.
inline constexpr const char *kStamp = "%s: feedback file stamp = %x, not %x.\n";
inline constexpr const char *kForcefileOpen = "%s: Error: cannot open forcefile %s\n";
inline constexpr const char *kForcefileLine = "%s: Error: illegal line in forcefile %s\n\t'%s'";
inline constexpr const char *kNamelist = "%s: Error: cannot malloc for namelist\n";

// Call graph and symbols.
inline constexpr const char *kNoEnd = "No END for procedure\n";
// Has no conversions, so no program name or file name is passed.
inline constexpr const char *kEofBeforeStp = "End of file in u-code input before STP\n";
// The program name is part of the text here and in the next two, leaving the symbol number as the
// only argument.
inline constexpr const char *kAreaClash = "yondle: Error: inconsistent area setting in sym %d\n";
inline constexpr const char *kRedefinition = "yondle: Error: Illegal redefinition of symbol %d\n";
// Unlike the two above, this prints the number as unsigned: -1 would appear as 4294967295.
inline constexpr const char *kUndefinedSym = "yondle: Error: u-code reference to undefined symbol %u\n";

// Feedback.
inline constexpr const char *kNoIdmap = "yondle: Error: unable to allocate idmap!\n";
// The expected value comes first, the reverse of kStamp; swapping the arguments would compile and
// mislead.
inline constexpr const char *kProcTagMismatch =
    "Internal error: callee record magic number mismatch in feedback file.\n                Expected: %x Got: %x\n";
inline constexpr const char *kCallTagMismatch =
    "Internal error: caller record magic number mismatch in feedback file.\n                Expected: %x Got: %x\n";
inline constexpr const char *kFeedbackLength = "Internal error: feedback file length doesn't match its structure.\n";
inline constexpr const char *kNameLength = "name/length inconsistency in feedback file.\n";
// The only argument is the isym number; there is no program name in front.
inline constexpr const char *kAnomaly = "symbol table anomaly isym (%d) not referred to by external\n";

// Decisions.
inline constexpr const char *kCountNotZero = "Internal error: procedure count not zero after postorder walk\n";
inline constexpr const char *kEdgesMissing = "Internal error: all edges not entered in array\n";

// Left open by the design; in the style of the file messages.
inline constexpr const char *kDamaged = "%s: damaged u-code record at byte %lld of %s.\n";
// The procedure number is %lld, so a 32-bit key must be cast to long long when passed.
inline constexpr const char *kSecondEnt = "%s: u-code input %s has a second ENT for procedure %lld.\n";
// The arguments are the program name, the byte count as long long and what the memory was for.
// integrate.cpp spells out the same text itself, so a change of wording has to be made there too.
inline constexpr const char *kNoMemory = "%s: unable to allocate %lld bytes for %s.\n";

}  // namespace yondle::msg
