-- Lua patterns: classes, sets, anchors, captures, back-references, %b, %f,
-- gsub with strings, tables and functions.
local text = "The quick brown fox jumps over the lazy dog, 42 times in 2024; x=10, y=-3.5"
print(text:find("quick"), text:find("o", 1, true), text:find("%d+"), text:find("^The"), text:find("dog$"))
print(text:match("(%a+) (%a+)"), text:match("(%d+)%s+times"), text:match("x=(%-?%d+), y=(%-?[%d.]+)"))
for w in text:gmatch("%a+") do io.write(w:sub(1, 1)) end print()
for k, v in ("a=1, b=22, ccc=333"):gmatch("(%w+)=(%w+)") do io.write(k, "->", v, ";") end print()
print(text:gsub("o", "0"))
print(text:gsub("(%a+)", "<%1>", 3))
print(("hello world"):gsub("(%w+) (%w+)", "%2 %1"))
print(("abc"):gsub("", "-"))
print(("$name is $age"):gsub("%$(%w+)", { name = "Ann", age = 31 }))
print(("1 2 3 4"):gsub("%d", function(d) return d * d end))
print(("f(a(b)c) g(d)"):gsub("%b()", "[]"))
print(("THE (quick) fox"):find("%f[%a]%a+%f[%A]"))
print(("hello hello"):match("(h%a+) %1"), ("xyzzy"):match("(.)%1"))
print(("  trim me  "):match("^%s*(.-)%s*$") .. "|")
print(("key = value"):match("^(%w+)%s*=%s*(%w+)$"))
print(("2024-03-15"):match("(%d%d%d%d)-(%d%d)-(%d%d)"))
print(("[[nested]]"):find("[[]"), ("a.b.c"):gsub("%.", "/"), ("a+b"):find("+", 1, true))
print(("CamelCaseString"):gsub("(%u)", " %1"))
print(("%d"):rep(3, ","), ("x"):match("()"), ("hello"):match("()ll()"))
print(pcall(string.rep), pcall(string.find, "a", "[a"), pcall(string.gsub, "x", "(", ""))
local count = 0
for a, b in ("k1=v1&k2=v2&k3=v3"):gmatch("([^&=]+)=([^&=]+)") do count = count + #a + #b end
print(count)
local words = {}
for w in ("one two three two one two"):gmatch("%S+") do words[w] = (words[w] or 0) + 1 end
local ks = {} for k in pairs(words) do ks[#ks + 1] = k end table.sort(ks)
for _, k in ipairs(ks) do io.write(k, "=", words[k], " ") end print()
print(string.format("%s", ("x"):rep(1000):gsub("x", "yz"):len()))
