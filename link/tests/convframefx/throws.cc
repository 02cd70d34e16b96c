// A frame of more than 32 KB (made in two steps) whose blocks end in
// throws: __cxa_throw, and std::vector::at's std::__throw_out_of_range_fmt,
// which from -O1 precede blocks whose constant index gcc sets in the delay
// slot of the branch to them.  Each way through it, caught by its caller.
#include <cstdio>
#include <stdexcept>
#include <vector>

static int way, nexts, sames;

__attribute__((noinline)) int cx_next(char *b, int *p, int *q)
{
    b[0] = 1;
    *p += 1;
    *q += 2;
    ++nexts;
    if (way == 1 && nexts == 1) return 7;
    if (way == 3 && nexts == 2) return 9;
    return nexts == 1 ? *p : nexts == 2 ? *q : *p + *q + b[0];
}

__attribute__((noinline)) int cx_same(int r)
{
    ++sames;
    return (way == 2 && sames == 1) || (way == 4 && sames == 2) ? r + 1 : r;
}

__attribute__((noinline)) int cx_throws(int n, int m, std::vector<int> &v)
{
    char buf[40000];
    int r = cx_next(buf, &n, &m);
    if (r == 7) throw std::runtime_error("seven");
    if (cx_same(r) != n) throw n;
    r = cx_next(buf, &n, &m);
    if (r == 9) throw m;
    if (cx_same(r) != m) return v.at(n);
    return cx_next(buf, &n, &m);
}

int main()
{
    std::vector<int> v(3, 5);
    for (way = 0; way <= 4; way++) {
        nexts = sames = 0;
        try {
            std::printf("%d: %d\n", way, cx_throws(3, 4, v));
        } catch (std::exception &e) {
            std::printf("%d: %s\n", way, e.what());
        } catch (int x) {
            std::printf("%d: int %d\n", way, x);
        }
    }
    return 0;
}
