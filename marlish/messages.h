// Every text marlish prints, as it prints it (odd spellings kept).
#pragma once

namespace msg {

// Command line.
inline constexpr const char *kUsage =
    "Usage: marlish [-v | -t hexnumber | -no_library_replacement | -o outfile ] obj\n";
inline constexpr const char *kUnknownOption = "option %s unknown\n";
inline constexpr const char *kMissingVersion = "missing version number\n";
inline constexpr const char *kMissingPath = "missing telmar_library_path\n";
inline constexpr const char *kMissingMagic = "missing magic value\n";
inline constexpr const char *kMissingOutput = "missing output file name\n";
inline constexpr const char *kMissingTime = "missing time value\n";
inline constexpr const char *kBadHex = "Badly formed hex number: %s\n";

// Main sequence.
inline constexpr const char *kVerboseInit = "verbose: initialize object\n";
inline constexpr const char *kMakesuperAlone = "makesuper is not supported with other object change optionn";
inline constexpr const char *kCannotOpen = "cannot open %s\n";
inline constexpr const char *kNonMips = "I don't handle Elf non MIPS binaries";
inline constexpr const char *kNotDynamic = "object %s is not a dynamic object\n";
inline constexpr const char *kCannotCreate = "cannot create %s\n";
inline constexpr const char *kMagicNonCoff = "I can't change magic on non-coff files\n";
// Printed in two halves: this one has no newline and kMagicTo starts with the space, so values
// 0x10 and 0x20 give "magic changed from 0x10 to 0x20".
inline constexpr const char *kMagicFrom = "magic changed from 0x%x to";
inline constexpr const char *kMagicTo = " 0x%x\n";

// Checks.
inline constexpr const char *kRldChecking = "rld version %d checking symbols (%d to %d):\n";
inline constexpr const char *kLocalSym = "local symbol gotsym area of dynsyms: %s\n";
// The comparison is with the symbol just before, even one already reported: values 10, 5, 6 report
// only the 5.
inline constexpr const char *kOutOfOrder = "value out of order for symbol %s\n";
inline constexpr const char *kUndefFuncGot =
    "STT_FUNC SHN_UNDEF symbol %s's got value (%x) equals it's st_value (%x)\n";
// A common symbol keeps its alignment in st_value; 0x10000 itself still passes.
inline constexpr const char *kCommonAlign = "SHN_COMMON symbol %s's alignment value (%x) greater than max\n";
inline constexpr const char *kCommonGot = "SHN_COMMON symbol %s's got value (%x) equals it's st_value (%x)\n";
// The reverse of kCommonGot: here equal values are the expected state and a difference is an
// error.
inline constexpr const char *kAcommonGot =
    "SHN_ACOMMON symbol %s's got value (%x) not equal to it's st_value (%x)\n";
inline constexpr const char *kGotZero = "symbol %s's got value is 0 and st_value = (%x)\n";
inline constexpr const char *kRelOrder = "relocations out of order at index %d\n";
inline constexpr const char *kRelType = "unexpect relocation type %d at relocation index %d\n";
// Sums up repeats of a type kRelType has named: type 8 at indexes 1 and 2 gives one kRelType for
// index 1, then "got 1".
inline constexpr const char *kRelCount = "got %d of the previous bad type relocations\n";

// Changes.
inline constexpr const char *kNoIversion = "obj has no iversion to begin with\n";
inline constexpr const char *kTextEnd = "textend:::  %s high %x\n";
// The address is the value of the symbol __dynamic_link_loc; the output file is still written, but
// the exit status is 1.
inline constexpr const char *kNoDynLinkInsn = "Cannot find instruction that sets DYNAMIC_LINK at %x\n";
inline constexpr const char *kNoDynLinkLoc = "Cannot find location of DYNAMIC_LINK\n";

// Combined shared objects.
inline constexpr const char *kTrying = "trying %s\n";
inline constexpr const char *kAlreadyLoaded = "already loaded %s\n";
inline constexpr const char *kCannotFind = "cannot find %s\n";
// Comes after the library's own dependencies are worked out, so in the trace the deepest library
// appears first.
inline constexpr const char *kWorkingOn = "working on %s (%s) \n";
inline constexpr const char *kAddDep = "add_dep %s: %d libs %x\n";
// The number after & is the list's id, not an address, which keeps the trace the same from run to
// run.
inline constexpr const char *kAddedLibhead = "added libhead: %s of &%x\n";
inline constexpr const char *kDoObj = ">>do_obj of %s, &%x\n";
inline constexpr const char *kAfterDoObj = ">>after do_obj of %s, &%x\n";
// The last value is the library's checksum, or 0 when no loaded object has that shared object
// name.
inline constexpr const char *kAdding = "adding: %s to %s %x\n";
inline constexpr const char *kDoing = "%s doing %s\n";
inline constexpr const char *kAnnounce = "%s: %d\n";
inline constexpr const char *kSoName = "so_name: %s\n";
inline constexpr const char *kNeeds = "       Needs: %d\n";
inline constexpr const char *kNeed = "          %s (%x)\n";
inline constexpr const char *kCannotFindSymbol = "cannot find symbol %s\n";
// Index is the name's offset in the string table and newsize counts its ending NUL: adding
// "libb.so" to 100 bytes prints 100 and 108.
inline constexpr const char *kNewlib = "newlib index %d, newsize %d\n";
inline constexpr const char *kP1 = "p1 %x\n";
inline constexpr const char *kCannotAllocList = "cannot allocate %s list\n";

// Where the rules as first written would have gone wrong.
inline constexpr const char *kNoTimeStampEntry =
    "%s has no DT_MIPS_TIME_STAMP entry to hold the time stamp\n";
inline constexpr const char *kMissingDynTag = "the dynamic section of %s has no %s entry\n";
inline constexpr const char *kNoRoomInText = "no room to grow the text of %s by 0x%x bytes\n";
// Chosen when the name holds a '/' or ".."; that object is skipped, the rest are still written,
// and the exit status becomes 1.
inline constexpr const char *kUnsafeName =
    "shared object name %s would be written outside the working directory; %s not written\n";
// One entry must become DT_NEEDED and another the new DT_NULL. The first test runs before the
// output is created.
inline constexpr const char *kNoSpareDynamic =
    "no spare entry in the dynamic section of %s for another DT_NEEDED; %s not written\n";
inline constexpr const char *kTooManyObjects = "more than %d objects to load: %s\n";
inline constexpr const char *kTooManyNames = "more than %d libraries to add to %s\n";
// Reported when the descent meets a library still marked busy; going on would recurse without end.
inline constexpr const char *kCycle = "the libraries needed by %s need it again\n";
inline constexpr const char *kWriteFailed = "cannot write %s\n";

}  // namespace msg
