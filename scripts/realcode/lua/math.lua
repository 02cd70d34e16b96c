-- The math library and number conversions.
local function p(...) local t = table.pack(...) for i = 1, t.n do t[i] = string.format("%.14g", t[i]) end print(table.concat(t, " ")) end
p(math.pi, math.huge, -math.huge, math.maxinteger, math.mininteger)
p(math.floor(3.7), math.floor(-3.7), math.ceil(3.2), math.ceil(-3.2), math.abs(-4), math.abs(-4.5))
p(math.sqrt(2), math.sin(1), math.cos(1), math.tan(1), math.asin(0.5), math.acos(0.5), math.atan(1), math.atan(1, -1))
p(math.exp(1), math.log(10), math.log(8, 2), math.log(100, 10), 2 ^ 0.5, 10 ^ -2)
p(math.fmod(7, 3), math.fmod(-7, 3), math.fmod(7, -3), math.fmod(5.5, 2), math.modf(3.75), math.modf(-3.75))
print(math.tointeger(3.0), math.tointeger(3.5), math.tointeger("8"), math.type(1), math.type(1.0), math.type("1"))
print(math.max(3, 9, 1), math.min(3, 9, 1), math.max(1.5, 2), math.ult(1, -1), math.ult(-1, 1))
print(3 == 3.0, 1 < 1.5, math.maxinteger < math.huge, math.maxinteger + 0.0 == 2^63, -0.0 == 0.0)
print(tostring(0/0) == tostring(0/0), 0/0 ~= 0/0, math.huge // 1, -math.huge % 2)
print(string.format("%.3f %.3f %.3f", 1e308 * 10, -1e308 * 10, 1e-320))
print(8 // 3, 8.0 // 3, -8 // 3, 8 % 3.5, -8 % 3.5, 2^31, 2^31 | 0, 1e15 | 0, pcall(function() return 1.5 | 0 end))
print(tostring(1e300 * 1e10), tostring(-(0/0)) ~= nil, 3 % math.huge, -3 % math.huge)
math.randomseed(2024)
local r = {} for i = 1, 10 do r[i] = math.random(100) end print(table.concat(r, " "))
local f = {} for i = 1, 5 do f[i] = string.format("%.6f", math.random()) end print(table.concat(f, " "))
print(math.random(5, 5), pcall(math.random, 2, 1))
-- Numeric loops with float steps, integer limits.
local s = 0 for x = 0, 1, 0.1 do s = s + 1 end print(s)
local c = 0 for i = math.maxinteger - 2, math.maxinteger do c = c + 1 end print(c)
for i = 3, 1, -1 do io.write(i, " ") end print()
-- A numeric workload: primes, a series, a Mandelbrot count, matrix product.
local sieve, primes = {}, 0
for i = 2, 20000 do if not sieve[i] then primes = primes + 1 for j = i * i, 20000, i do sieve[j] = true end end end
print(primes)
local e = 0 local fact = 1 for k = 0, 20 do if k > 0 then fact = fact * k end e = e + 1 / fact end p(e)
local inside = 0
for y = -1.0, 1.0, 0.05 do for x = -2.0, 0.5, 0.05 do
  local zr, zi, it = 0.0, 0.0, 0
  while it < 50 and zr * zr + zi * zi < 4 do zr, zi = zr * zr - zi * zi + x, 2 * zr * zi + y it = it + 1 end
  if it == 50 then inside = inside + 1 end
end end
print(inside)
local function matmul(a, b, n)
  local c = {} for i = 1, n do c[i] = {} for j = 1, n do local s = 0 for k = 1, n do s = s + a[i][k] * b[k][j] end c[i][j] = s end end return c
end
local A = {} for i = 1, 20 do A[i] = {} for j = 1, 20 do A[i][j] = (i + j) % 7 - 3.5 end end
local C = matmul(A, A, 20) p(C[1][1], C[7][13], C[20][20])
print(string.format("%d %s %s", 2^53, 2^53, math.floor(2^62)), 7 // 0.5, string.format("%.1f", 2.675))
print(tonumber("0x7fffffffffffffff"), tonumber("0xffffffffffffffff"), tonumber("9223372036854775808"), tonumber("1e-5"))
print(("%5.1f|%-8.3e|%G"):format(-0.05, 123456, 1e-10))
