# Test-only reader of MIPS symbolic tables: decodes the symbolic header, the
# file and procedure descriptors and the local symbols from the bytes of a
# file (od -An -tu1 -v on standard input) and prints what pellow's -i, -F,
# -P and -R listings must show.  Variables: le (1 for little-endian), hdr
# (the header's file offset), H (added to the offsets of non-empty tables:
# the offset of the file inside the image the routines read), what (i, F, P
# or R), name (the heading).
function w16(o) { return le ? b[o] + 256 * b[o + 1] : 256 * b[o] + b[o + 1] }
function w32(o) { return le ? w16(o) + 65536 * w16(o + 2) : 65536 * w16(o) + w16(o + 2) }
function s16(o,  v) { v = w16(o); return v >= 32768 ? v - 65536 : v }
function s32(o,  v) { v = w32(o); return v >= 2147483648 ? v - 4294967296 : v }
# bits [lo, lo+n) of a value counted from the least significant bit
function bits(v, lo, n) { return int(v / 2 ^ lo) % 2 ^ n }
function str(o,  s, c) { s = ""; while ((c = b[o++]) != 0 && o < nb) s = s sprintf("%c", c); return s }
function fname(f) {
  if (F_rss[f] == -1) return "<stripped>"
  return str(ssoff + F_issBase[f] + F_rss[f])
}
{ for (i = 1; i <= NF; i++) b[nb++] = $i }
END {
  split("C Pascal Fortran Assembler Machine Nil Ada Pl1 Cobol", lang, " ")
  vstamp = w16(hdr + 2)
  for (k = 0; k < 23; k++) h[k] = s32(hdr + 4 + 4 * k)
  # counts and offsets by table, in the header's order
  iline = h[0]; cbLine = h[1]; oLine = h[2]; idn = h[3]; oDn = h[4]; ipd = h[5]; oPd = h[6]
  isym = h[7]; oSym = h[8]; iopt = h[9]; oOpt = h[10]; iaux = h[11]; oAux = h[12]; iss = h[13]; oSs = h[14]
  issx = h[15]; oSsx = h[16]; ifd = h[17]; oFd = h[18]; crfd = h[19]; oRfd = h[20]; iext = h[21]; oExt = h[22]
  ssoff = oSs
  for (f = 0; f < ifd; f++) {
    o = oFd + 72 * f
    F_adr[f] = w32(o); F_rss[f] = s32(o + 4); F_issBase[f] = s32(o + 8); F_isymBase[f] = s32(o + 16)
    F_csym[f] = s32(o + 20); F_ilineBase[f] = s32(o + 24); F_cline[f] = s32(o + 28); F_ipdFirst[f] = w16(o + 40)
    F_cpd[f] = s16(o + 42); F_iauxBase[f] = s32(o + 44); F_caux[f] = s32(o + 48); F_rfdBase[f] = s32(o + 52)
    F_crfd[f] = s32(o + 56); wd = w32(o + 60); F_cbLineOffset[f] = s32(o + 64); F_cbLine[f] = s32(o + 68)
    if (le) { F_lang[f] = bits(wd, 0, 5); F_merge[f] = bits(wd, 5, 1); F_be[f] = bits(wd, 7, 1); F_glevel[f] = bits(wd, 8, 2) }
    else { F_lang[f] = bits(wd, 27, 5); F_merge[f] = bits(wd, 26, 1); F_be[f] = bits(wd, 24, 1); F_glevel[f] = bits(wd, 22, 2) }
  }
  if (what == "i") {
    printf "%s:\n", name
    printf "  0x%04x %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d\n", vstamp, ipd, ifd, iline, iss, isym, issx, idn, crfd, iext, iaux
    printf "  %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d\n", cbLine, oPd + (ipd > 0) * H, oFd + (ifd > 0) * H, \
      oLine + (cbLine > 0) * H, oSs + (iss > 0) * H, oSym + (isym > 0) * H, oSsx + (issx > 0) * H, oDn + (idn > 0) * H, \
      oRfd + (crfd > 0) * H, oExt + (iext > 0) * H, oAux + (iaux > 0) * H
  }
  if (what == "F") {
    printf "%s:\n", name
    for (f = 0; f < ifd; f++) {
      n = fname(f); if (length(n) > 18) n = substr(n, length(n) - 17)
      printf "  %-18s", n
      printf "0x%08x %5d %5d %5d %5d %5d %5d %5s %3s\n", F_adr[f], F_cbLineOffset[f], F_isymBase[f], F_ilineBase[f], \
        F_ipdFirst[f], F_iauxBase[f], F_rfdBase[f], F_merge[f] ? "merge" : " --- ", F_be[f] ? "eb" : "el"
      printf "%21s %8d %5d %5d %5d %5d %5d %5d  %s\n", "", F_glevel[f], F_cbLine[f], F_csym[f], F_cline[f], F_cpd[f], \
        F_caux[f], F_crfd[f], lang[F_lang[f] + 1]
    }
  }
  if (what == "P") {
    printf "\n%s:\n", name
    for (f = 0; f < ifd; f++) {
      printf "  %-18s[%d for %d]\n", fname(f), F_ipdFirst[f], F_cpd[f]
      for (k = F_ipdFirst[f]; k < F_ipdFirst[f] + F_cpd[f]; k++) {
        o = oPd + 52 * k
        ps = s32(o + 4); pl = s32(o + 8)
        if (ps != -1) {
          ps += F_isymBase[f]
          so = oSym + 12 * ps
          pn = str(ssoff + F_issBase[f] + s32(so)); adr = w32(so + 4)
        } else { pn = "<stripped>"; adr = w32(o) + F_adr[f] }
        if (pl >= 0) pl += F_ilineBase[f]
        printf "    %-16s ", pn
        printf "0x%08x %5d %5d %5d  0x%08x %6d %6d %2d\n", adr, ps, pl, s32(o + 20), w32(o + 12), s32(o + 16), s32(o + 32), s16(o + 36)
        printf "%30s %6d %5d %5d  0x%08x %6d %6s %2d\n", "", s32(o + 48), s32(o + 40), s32(o + 44), w32(o + 24), s32(o + 28), "", s16(o + 38)
      }
    }
  }
  if (what == "R") {
    printf "\n%s:\n", name
    for (f = 0; f < ifd; f++) {
      printf "  %-18s[%d for %d]\n", fname(f), F_rfdBase[f], F_crfd[f]
      for (r = F_rfdBase[f]; r < F_rfdBase[f] + F_crfd[f]; r++) {
        fi = s32(oRfd + 4 * r)
        printf "\t[%3d]\t%d\t\"%s\"\n", r - F_rfdBase[f], fi, (fi >= 0 && fi < ifd) ? fname(fi) : "<<bad file index>>"
      }
    }
  }
}
