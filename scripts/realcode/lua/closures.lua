-- Closures and upvalues, recursion, varargs, tail calls, goto, integer and
-- bitwise arithmetic, load, errors and tracebacks.
local function counter()
  local n = 0
  return function() n = n + 1; return n end, function() return n end
end
local inc, get = counter()
for _ = 1, 10 do inc() end
print(get(), inc(), get())
local fns = {}
for i = 1, 5 do fns[i] = function() return i * 10 end end
print(fns[1](), fns[3](), fns[5]())
local shared = {}
do local x = 0; shared.add = function(d) x = x + d end; shared.get = function() return x end end
shared.add(5) shared.add(7) print(shared.get())
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(20))
local function ack(m, n)
  if m == 0 then return n + 1 elseif n == 0 then return ack(m - 1, 1) else return ack(m - 1, ack(m, n - 1)) end
end
print(ack(2, 3), ack(3, 3))
local function sum(...) local s = 0 for _, v in ipairs({ ... }) do s = s + v end return s, select("#", ...) end
print(sum(1, 2, 3, 4), sum(), select(2, "a", "b", "c"), select(-1, "a", "b", "c"))
local function pass(...) return ... end
print(pass(1, nil, 3), (pass(1, 2, 3)))
local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + n) end
print(loop(200000, 0))
local function compose(f, g) return function(...) return f(g(...)) end end
local inc2 = compose(function(x) return x + 1 end, function(x) return x * 2 end)
print(inc2(5), compose(string.upper, string.reverse)("abc"))
local memo = setmetatable({}, { __mode = "" })
local function mfib(n) if n < 2 then return n end local v = memo[n] if v then return v end v = mfib(n - 1) + mfib(n - 2) memo[n] = v return v end
print(mfib(80))
-- goto and nested loops.
local found
for i = 1, 10 do for j = 1, 10 do if i * j == 42 then found = i .. "x" .. j goto done end end end
::done::
print(found)
do local i = 1 ::top:: if i <= 3 then io.write(i, " ") i = i + 1 goto top end print() end
-- Integer and float arithmetic, overflow wrap, bitwise operators.
print(7 // 2, -7 // 2, 7 % -2, -7 % 2, 7.5 // 2, 2^-1, 1 / 0 > 0, math.maxinteger + 1 == math.mininteger)
print(0xFF & 0x0F, 0xF0 | 0x0F, 0xFF ~ 0x0F, ~0, 1 << 62, 1 << 64, -1 >> 60, 3.0 | 0)
print(math.maxinteger * 2, math.mininteger // -1, 5 // 0.0, -5 // 0.0, pcall(function() return 5 // 0 end))
print(string.format("%.17g", 0.1 + 0.2), 100000000000000 * 100000, 2^63 == math.maxinteger + 1.0)
-- load, string chunks, environments, errors.
local chunk = load("local a, b = ... return a * b + x", "=chunk", "t", { x = 100 })
print(chunk(6, 7))
print(load("syntax error here"))
local ok, err = pcall(error, { code = 7 }) print(ok, type(err), err.code)
ok, err = pcall(error, "msg", 0) print(ok, err)
ok, err = pcall(function() local t = nil; return t.x end) print(ok, err)
ok, err = pcall(function() return 1 + {} end) print(ok, err)
ok, err = pcall(function() error("deep", 2) end) print(ok, err)
print(xpcall(function() error("in handler") end, function(m) return "handled: " .. m end))
print(select("#", pcall(error)))
local tb = debug.traceback("tb", 1) print((tb:gsub("\n.*", "")))
local info = debug.getinfo(fib, "S") print(info.what, info.short_src, info.linedefined)
local f = string.dump(function(x) return x * 3 end)
print(load(f, "dumped", "b")(14))
