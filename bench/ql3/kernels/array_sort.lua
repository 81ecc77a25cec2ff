-- Sorting a table of pseudo-random values with a compare function (as an Array).
local v = {}
local seed = 42
local check = 0
for round = 0, 9 do
  for i = 1, 2000 do
    seed = (seed * 16807) % 2147483647
    v[i] = math.floor(seed % 1000000) - 500000
  end
  table.sort(v, function(a, b) return a < b end)
  for j = 1, 2000, 97 do check = check + v[j] end
end
print(string.format("%d %d %d", v[1], v[2000], check))
