// pellow's settings, the listing table and its two title tables.
#include "pellow.h"

namespace pellow {

// Shared by the whole program. main() sets myname, then setflags() stores the options before any
// object is opened, and process() sets origname before each object. g.name and g.zname point into
// argv and are not owned.
Settings g;

// Row i here, prtitle[i] and prvtitle[i] must describe the same listing, since process() uses one
// index for all three. Row order is also output order: -ha prints the archive headers, row 0,
// before the section headers, row 3. A leading 1 marks a listing that needs a symbol table; run()
// refuses it for an object without one, and olseek(), for instance, follows SYMTAB(h) with no null
// test of its own.
Listing flag[kListings] = {
    {0, 0, ahread, "a"},       {0, 0, fhread, "f"},        {0, 0, ohseek, "o"},
    {0, 0, shread, "h"},       {0, 0, sseek, "s"},         {0, 0, rseek, "r"},
    {1, 0, olseek, "l"},       {1, 0, zread, "z"},         {1, 0, tbread, "t"},
    {1, 0, strseek, "c"},      {1, 0, fdprint, "F"},       {1, 0, symheadprint, "i"},
    {1, 0, pdprint, "P"},      {1, 0, rfdprint, "R"},      {0, 0, gtab, "G"},
    {0, 0, libread, "L"},      {0, 0, dynread, "D"},       {0, 0, dstrread, "Ds"},
    {0, 0, drelread, "Dr"},    {0, 0, drinforead, "Di"},   {0, 0, dsymread, "Dt"},
    {0, 0, dcnflctread, "Dc"}, {0, 0, dgotread, "Dg"},     {0, 0, dliblstread, "Dl"},
    {0, 0, dhashread, "Dh"},
};

// The tabs and spaces line the headings up with the print formats of the listings, so a changed
// column width has to be changed in both places.
#define T_ARCH "\n\n\t\t\t***ARCHIVE HEADER***\n\tMember Name        Date       Uid     Gid     Mode       Size\n\n"
#define T_FILE "\n\n\t\t\t***FILE HEADER***\n\t Magic   Nscns  Time/Date     Symptr      Nsyms     Opthdr  Flags\n\n"
#define T_OPT "\n\n\t\t\t***OPTIONAL HEADER in HEX***\n\n"
// Two heading lines, because shread() prints two lines for a section. Both tables use it: -v
// changes how the flags are written, not which fields appear.
#define T_SECT                                                                          \
  "\n\n\t\t\t***SECTION HEADER***\n\tName        Paddr       Vaddr       Scnptr      Relptr     " \
  "Lnnoptr\n\t            Flags                    Size       Nreloc      Nlnno\n\n"
#define T_DATA "\n\n\t\t\t***SECTION DATA in HEX***\n"
#define T_REL "\n\n\t\t\t***RELOCATION INFORMATION***\n\t  Vaddr       Symndx     Type\tExtern\n\n"
#define T_LINE "\n\n\t\t\t***LINE NUMBER INFORMATION***\n\tSymndx/Paddr  Lnno\n\n"
#define T_FUNC "\n\n\t\t\t***LINE NUMBERS FOR FUNCTION***\n\tSymndx/Paddr  Lnno\n\n"
#define T_SYM "\n\n\t\t\t***SYMBOL TABLE INFORMATION***\n[Index]\tName        Value        Sclass   Symtype   Ref\n"
#define T_STR "\n\n\t\t\t***STRING TABLE INFORMATION***\n\t[Offset]    Name\n\n"
#define T_FD_HEAD \
  "\n\n\t\t\t***FILE DESCRIPTOR TABLE***\n\nfilename\t     address lnOffset ------iBase/count------------ merge sex\n"
#define T_FD T_FD_HEAD "\t\t     glevel   cbLine   sym   line  pd    aux   rfd  language\n\n"
#define T_FDV T_FD_HEAD "\t\t     glevl    cbLine   sym   line  pd    aux   rfd  language\n\n"
#define T_HDR                                                                              \
  "\n\n\t\t\t***SYMBOLIC INFORMATION HEADER***\n\n   vstamp   --------------------iMax/cbOffset" \
  "---------------------------------\n   cbLine   pd     fd    line  string   sym  xstring   dn" \
  "    rfd    ext    aux\n\n"
#define T_PD                                                                                 \
  "\n\n\t\t\t***PROCEDURE DESCRIPTOR TABLE***\n\n    name\t       address    isym iline  iopt   " \
  "regmask  regoff fpoff  fp\n\t\t              lnOffset lnLow lnHigh fregmask  frgoff        pc\n"
#define T_RFD "\n\n\t\t\t***RELATIVE FILE INDEX TABLE***\n\n"
#define T_GNUM "\n\n\t\t\t***GNUM HISTOGRAM TABLE***\n\n"
#define T_LIB                                                                   \
  "\n\n\t\t\t***TARGET SHARED LIBRARY INFORMATION***\n\n   path                 tsize  dsize  " \
  "bsize text_start data_start bss_start\n\n"
#define T_DYN "\n\n\t\t\t***DYNAMIC SECTION***\n\t         Tag            Value\n\n"
#define T_DSTR "\n\n\t\t\t***DYNAMIC STRTAB SECTION***\n"
#define T_DREL \
  "\n\n\t\t\t***DYNAMIC RELOCATION ENTRIES***\n\t          Offset Symbol Type        Symname\tSymType\tSection\n\n"
#define T_RINFO \
  "\n\n\t\t\t***REGISTER INFO***\n\t   Gprmask Cprmask[0] Cprmask[1] CprMask[2] Cprmask[3]    Gpvalue\n\n"
#define T_DSYM \
  "\n\n\t\t\t***DYNAMIC SYMBOL TABLE***\n\tName                             Value   Size   Bind    Type Shndx Other\n\n"
#define T_CONF "\n\n\t\t\t***CONFLICT SECTION***\n\t Name\n\n"
#define T_GOT "\n\n\t\t\t***GLOBAL OFFSET TABLE SECTION***\n\t\tIndex   Content  gp_reladdr   Address\n"
#define T_LL "\n\n\t\t\t***LIBRARY LIST SECTION***\n\tName             Time-Stamp        CheckSum   Flags Version\n"
#define T_HASH "\n\n\t\t\t***HASH SECTION***\n\t       Hash   Symbols\n\n"

// The bound only rejects too many titles. With one too few, the last pointer would be null and
// still reach out_str().
const char *const prtitle[kListings] = {
    T_ARCH, T_FILE, T_OPT, T_SECT, T_DATA, T_REL, T_LINE, T_FUNC, T_SYM, T_STR, T_FD, T_HDR, T_PD,
    T_RFD, T_GNUM, T_LIB, T_DYN, T_DSTR, T_DREL, T_RINFO, T_DSYM, T_CONF, T_GOT, T_LL, T_HASH,
};

// Titles for -v, where some listings print other columns: ahread() shows the date as text, and
// ohseek() shows named fields in place of a hex dump. An edit to a T_ macro used in both tables
// changes both modes.
const char *const prvtitle[kListings] = {
    "\n\n\t\t\t***ARCHIVE HEADER***\n\tMember Name        Date               Uid    Gid   Mode       Size\n\n",
    "\n\n\t\t\t   ***FILE HEADER***\nMagic      Nscns     Time/Date          Symptr      Nsyms Opthdr  Flags\n\n",
    "\n\n\t\t\t***OPTIONAL HEADER ***\n\n   magic vstamp  tsize  dsize  bsize   entry    text_start "
    "data_start  bss_start\n   gp_value      gprmask             cprmask[0]     [1]       [2]      [3]\n",
    T_SECT,
    T_DATA,
    "\n\n\t\t\t***RELOCATION INFORMATION***\n\t  Vaddr       Symndx     Type\tExtern     Name\n\n",
    "\n\n\t\t\t***LINE NUMBER INFORMATION***\n\tSymndx/Paddr  Lnno     Name\n\n",
    T_FUNC,
    "\n\n\t\t\t***SYMBOL TABLE INFORMATION***\n[Index]\t Name      Value        Sclass     Symtype    Ref/Type\n",
    "\n\n\t\t\t***STRING TABLE***\n\t[Offset]    Name\n\n",
    T_FDV,
    T_HDR, T_PD, T_RFD, T_GNUM, T_LIB, T_DYN, T_DSTR, T_DREL, T_RINFO, T_DSYM, T_CONF,
    "\n\n\t\t\t***GLOBAL OFFSET TABLE SECTION***\n",
    "\n\n\t\t\t***LIBRARY LIST SECTION***\n\tName         Time-Stamp        CheckSum   Flags Version\n\n",
    T_HASH,
};

// -g has no row in flag, so process() prints this title itself before it walks the table.
const char gtitle[] = "\n\n\t\t\t***ARCHIVE SYMBOL TABLE***\n\n\n";

// setflags() only switches listings on, so parsing a second command line needs this first. In the
// table only selected changes; g goes back to its defaults as a whole, including the myname that
// main() sets.
void reset_settings() {
  g = Settings{};
  for (Listing &l : flag) l.selected = 0;
}

}  // namespace pellow
