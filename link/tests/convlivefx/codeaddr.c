/* Addresses of procedures of this file stored on several ways (compiled
   with -fno-toplevel-reorder, which keeps the room between them): at -O1
   gcc puts the lui of .text in the delay slot of the branch to a low half,
   with luis of other high halves for the same register in between. */
extern void cb_log(int code, const char *what, int n);
typedef int (*xform)(int);
struct codec { int kind; xform enc; xform dec; };
/* Room between the procedures (nops), so that their addresses have
   different high halves. */
#define ROOM asm(".text\n\t.space 24000\n")
static int enc_plain(int x) { return x + 1; }
ROOM;
static int dec_plain(int x) { return x - 1; }
ROOM;
static int enc_swap(int x) { return (x << 8) | ((x >> 8) & 0xff); }
ROOM;
static int dec_swap(int x) { return ((x >> 8) & 0xff) | ((x & 0xff) << 8); }
ROOM;
static int enc_neg(int x) { return -x; }
ROOM;
static int dec_neg(int x) { return -x; }
ROOM;

int codec_pick(struct codec *c, int flags)
{
    int kind = flags & ~8;
    c->kind = flags >> 3;
    if (kind == 5) {
        if (c->kind) {
            c->enc = enc_swap;
            c->dec = dec_swap;
        } else {
            c->enc = enc_neg;
            c->dec = dec_neg;
        }
        return 0;
    }
    if (kind == 2) {
        c->enc = enc_plain;
        c->dec = dec_plain;
        return 0;
    }
    c->enc = enc_plain;
    c->dec = dec_plain;
    cb_log(11, "unknown kind", kind);
    return 11;
}
