-- Sorting a table of pseudo-random numbers with a compare function.
local v = {}
local seed = 42
local check = 0
for round = 0, 9 do
  for i = 1, 2000 do
    seed = (seed * 16807) % 2147483647
    v[i] = (seed % 1000000) / 8 - 62500
  end
  table.sort(v, function(a, b) return a < b end)
  for j = 1, 2000, 97 do check = check + v[j] end
end
print(string.format("%s %s %s", v[1], v[2000], check))
