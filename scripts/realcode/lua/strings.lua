-- string.format over every conversion, '%q' of awkward strings and numbers,
-- and the string library's other functions.
local fmt = string.format
print(fmt("%d|%5d|%-5d|%05d|%+d|%i", 42, 42, 42, 42, 42, -7))
print(fmt("%x|%X|%#x|%o|%#o|%c%c%c", 48879, 48879, 255, 8, 8, 76, 117, 97))
print(fmt("%f|%.3f|%10.2f|%-10.2f|%e|%.2E|%g|%g|%g", math.pi, math.pi, -2.5, 2.5, 12345.678, 0.000123, 1e20, 0.1, 100))
print(fmt("%a|%A", 1.0, 0.5))
print(fmt("%s|%10s|%-10s|%.3s", "lua", "right", "left", "truncated"))
print(fmt("%s %s %s %s", nil, true, 12, 1.5))
print(fmt("%%|%5.1s|", "xyz"))
-- %q: strings with quotes, control characters, a zero byte, a newline,
-- high bytes; integers, floats, the extremes.
local qs = { "plain", 'say "hi"', "back\\slash", "tab\tnew\nline", "nul\0byte", "\1\2\3\127",
             "\200\255", "\r\n", "digit after nul \0001", "" }
for i, s in ipairs(qs) do print(i, fmt("%q", s)) end
for _, v in ipairs({ 0, 1, -1, 123456789, math.maxinteger, math.mininteger, 0.5, -0.0, 1e100,
                     math.huge, -math.huge, 2^53, 1/3 }) do
  print(fmt("%q", v))
end
print(pcall(fmt, "%10q", "x"))
print(pcall(fmt, "%d", 1.5))
print(pcall(fmt, "%z", 1))
-- What %q writes reads back as the same value.
for _, s in ipairs(qs) do assert(load("return " .. fmt("%q", s))() == s) end
print(load("return " .. fmt("%q", math.mininteger))() == math.mininteger)
-- The rest of the library.
local s = "Hello, World"
print(s:len(), #s, s:upper(), s:lower(), s:reverse())
print(s:sub(1, 5), s:sub(-5), s:sub(3, -3), s:sub(100), s:sub(0))
print(s:byte(1, 3), string.char(72, 105))
print(("ab"):rep(3), ("ab"):rep(3, "-"), ("x"):rep(0))
print(tostring(12), tostring(12.0), tostring(-0.0), 10 // 3, 10.0 // 3, 2^10, 7 % -3, -7 % 3)
print(string.pack(">i4", 258):byte(1, -1))
print(string.unpack("<i2 >i2 z", "\1\0\0\1abc\0"))
print(string.packsize("i4 i8 d"), #string.pack("s1", "hello"))
print(utf8.char(72, 228, 8364, 128512), utf8.len("häll€"), utf8.codepoint("€", 1))
for p, c in utf8.codes("aé€") do io.write(p, ":", c, " ") end print()
local parts = {}
for i = 1, 100 do parts[#parts + 1] = fmt("%03d", i * 7 % 101) end
print(table.concat(parts, ","))
print(("%d items"):format(3), #fmt("%099d", 1), fmt("%.14g", 2^63))
print(tostring(1e15), tostring(1e16), tostring(123456.789e3), 0x10, 0xA.8p1, tonumber("0x1p4"))
print(tonumber("  12  "), tonumber("12a"), tonumber("z", 36), tonumber("777", 8), tonumber("1e2"), math.type(tonumber("10")))
print(string.format("%5.2f%%", 99.555), string.format("%.0f", 0.5), string.format("%.0f", 1.5))
