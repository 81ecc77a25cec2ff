-- Filling an array and summing it.
local a = {}
local sum = 0
for round = 0, 9 do
  for i = 0, 999999 do a[i + 1] = (i + round) % 1000 end
  for j = 1, 1000000 do sum = sum + a[j] end
end
print(string.format("%d %d", #a, sum))
