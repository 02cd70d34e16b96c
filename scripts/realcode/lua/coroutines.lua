-- Coroutines: generators, wrap, status, yields across pcall and metamethods,
-- errors inside, close, and a producer/consumer pipeline.
local function gen(n)
  return coroutine.wrap(function() for i = 1, n do coroutine.yield(i, i * i) end return "end" end)
end
local g = gen(4)
print(g()) print(g()) print(g()) print(g()) print(g())
local co = coroutine.create(function(a, b)
  print("start", a, b)
  local c = coroutine.yield(a + b)
  print("got", c)
  local d, e = coroutine.yield(c * 2)
  return d + e
end)
print(coroutine.status(co), coroutine.resume(co, 1, 2))
print(coroutine.status(co), coroutine.resume(co, 10))
print(coroutine.resume(co, 3, 4))
print(coroutine.status(co), coroutine.resume(co))
local bad = coroutine.create(function() coroutine.yield(1) error("oops") end)
print(coroutine.resume(bad)) print(coroutine.resume(bad)) print(coroutine.status(bad))
print(coroutine.isyieldable(), select(2, coroutine.running()))
local inner = coroutine.wrap(function()
  local ok, v = pcall(function() local x = coroutine.yield("from pcall") return x + 1 end)
  coroutine.yield(ok, v)
  return "done"
end)
print(inner()) print(inner(41)) print(inner())
local mt = { __add = function(a, b) return coroutine.yield("in __add") end }
local m = coroutine.wrap(function() return setmetatable({}, mt) + 1 end)
print(m(), m(99))
local closable = coroutine.create(function()
  local r <close> = setmetatable({}, { __close = function() print("closed resource") end })
  coroutine.yield()
end)
coroutine.resume(closable) print(coroutine.close(closable), coroutine.status(closable))
-- Producer, filter, consumer.
local function producer() return coroutine.create(function()
  for line in ("alpha\nbeta\ngamma\ndelta\nepsilon"):gmatch("[^\n]+") do coroutine.yield(line) end end) end
local function filter(src) return coroutine.create(function()
  local n = 1
  while true do
    local _, x = coroutine.resume(src)
    if not x then break end
    coroutine.yield(string.format("%3d %s", n, x:upper())) n = n + 1
  end end) end
local f = filter(producer())
while true do local _, l = coroutine.resume(f) if not l then break end print(l) end
-- Many coroutines alive at once, and deep recursion inside one.
local cos = {}
for i = 1, 500 do cos[i] = coroutine.wrap(function() local s = 0 while true do s = s + i coroutine.yield(s) end end) end
local total = 0
for r = 1, 3 do for i = 1, 500 do total = total + cos[i]() end end
print(total)
local deep = coroutine.wrap(function() local function d(n) if n == 0 then return coroutine.yield("bottom") end return d(n - 1) end return d(5000) end)
print(deep())
-- Permutations by generator.
local function permgen(a, n)
  n = n or #a
  if n <= 1 then coroutine.yield(a) else
    for i = 1, n do a[n], a[i] = a[i], a[n] permgen(a, n - 1) a[n], a[i] = a[i], a[n] end
  end
end
local c = 0
for p in coroutine.wrap(function() permgen({ 1, 2, 3, 4, 5 }) end) do c = c + 1; if c <= 3 then print(table.concat(p, " ")) end end
print(c)
