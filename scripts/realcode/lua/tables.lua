-- Tables: array and hash parts, the table library, metatables and
-- metamethods, to-be-closed variables, weak tables and the collector.
local t = {}
for i = 1, 1000 do t[i] = i * i end
print(#t, t[1], t[500], t[1000], t[1001])
table.insert(t, 1, 0) table.insert(t, -1) print(#t, t[1], t[2], t[#t])
print(table.remove(t), table.remove(t, 1), #t)
print(table.concat({ 1, 2, 3, "four", 5.5 }, ", "), table.concat({}, "x"), table.concat({ "a", "b", "c" }, "", 2, 3))
local u = table.pack(1, nil, 3) print(u.n, u[1], u[2], u[3], table.unpack({ 1, 2, 3 }, 2))
print(table.unpack(table.move({ 1, 2, 3, 4, 5 }, 2, 4, 1)))
-- Sorting: numbers, strings, records with a comparator, a large shuffled set.
local nums = { 5, 3, 9, 1, 7, 2, 8, 6, 4, 0 } table.sort(nums) print(table.concat(nums, " "))
local strs = { "pear", "apple", "fig", "banana", "cherry" } table.sort(strs, function(a, b) return a > b end)
print(table.concat(strs, " "))
local recs = {}
for i = 1, 50 do recs[i] = { id = i, key = (i * 37) % 17, name = "r" .. i } end
table.sort(recs, function(a, b) if a.key ~= b.key then return a.key < b.key end return a.id < b.id end)
for i = 1, 50, 7 do io.write(recs[i].name, ":", recs[i].key, " ") end print()
math.randomseed(42)
local big = {}
for i = 1, 20000 do big[i] = math.random(1, 1000000) end
table.sort(big)
local sorted = true for i = 2, #big do if big[i - 1] > big[i] then sorted = false end end
print(sorted, big[1], big[10000], big[20000])
-- Hash part: string, float, boolean and table keys; deletion while
-- traversing; counting with next.
local h = { [1.5] = "f", [true] = "b", x = 1, y = 2, [2^53] = "big" }
local key = {} h[key] = "tbl"
print(h[1.5], h[true], h.x, h[2^53], h[key], h[3 / 2])
for i = 1, 5000 do h["k" .. i] = i end
local n = 0 for k, v in pairs(h) do n = n + 1; if type(v) == "number" and v % 2 == 0 then h[k] = nil end end
local m = 0 for _ in pairs(h) do m = m + 1 end
print(n, m, next({}), rawlen({ 1, 2 }), rawequal(h, h))
-- Metatables.
local V = {}
V.__index = V
local function vec(x, y) return setmetatable({ x = x, y = y }, V) end
V.__add = function(a, b) return vec(a.x + b.x, a.y + b.y) end
V.__mul = function(a, k) return vec(a.x * k, a.y * k) end
V.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V.__lt = function(a, b) return a:len2() < b:len2() end
V.__le = function(a, b) return a:len2() <= b:len2() end
V.__tostring = function(a) return "(" .. a.x .. "," .. a.y .. ")" end
V.__len = function(a) return 2 end
V.__concat = function(a, b) return tostring(a) .. tostring(b) end
V.__call = function(a, k) return a[k] end
V.__unm = function(a) return vec(-a.x, -a.y) end
function V:len2() return self.x * self.x + self.y * self.y end
local a, b = vec(1, 2), vec(3, 4)
print(tostring(a + b), tostring(a * 3), a == vec(1, 2), a < b, b <= a, #a, a .. b, a("y"), tostring(-a))
local log = {}
local proxy = setmetatable({}, { __index = function(_, k) return k .. "!" end,
                                 __newindex = function(_, k, v) log[#log + 1] = k .. "=" .. tostring(v) end })
proxy.a = 1 proxy.b = 2 print(proxy.zzz, rawget(proxy, "a"), table.concat(log, " "))
local defaults = setmetatable({}, { __index = { color = "red", size = 10 } })
defaults.size = 12 print(defaults.color, defaults.size)
-- To-be-closed variables.
do
  local order = {}
  do
    local x <close> = setmetatable({}, { __close = function() order[#order + 1] = "x" end })
    local y <close> = setmetatable({}, { __close = function() order[#order + 1] = "y" end })
    order[#order + 1] = "body"
  end
  print(table.concat(order, ","))
end
-- Weak tables and a full collection.
local weak = setmetatable({}, { __mode = "k" })
do for i = 1, 100 do weak[{}] = i end end
local keep = {} weak[keep] = "kept"
collectgarbage() collectgarbage()
local left = 0 for _ in pairs(weak) do left = left + 1 end
print(left, weak[keep])
local fin = {}
do setmetatable({}, { __gc = function() fin[#fin + 1] = "gone" end }) end
collectgarbage() collectgarbage()
print(#fin, fin[1])
-- Many small tables: the collector at work.
local total = 0
for i = 1, 30000 do local r = { i, tostring(i), { i } } total = total + r[3][1] + #r[2] end
print(total, collectgarbage("isrunning"), collectgarbage("step", 0) ~= nil)
