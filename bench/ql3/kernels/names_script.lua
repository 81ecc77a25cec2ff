-- Computed names at script level: a pool of tables read and written through
-- names taken from an array, and one fixed name.
names = {"alpha", "beta", "gamma", "delta", "x", "y", "width", "height"}
pool = {}
for k = 0, 15 do
  local made = {}
  for j = 0, 7 do made[names[j + 1]] = k + j end
  pool[k + 1] = made
end
for i = 0, 9999999 do
  local o = pool[i % 16 + 1]
  local n = names[i % 8 + 1]
  local m = names[(i + 3) % 8 + 1]
  o[n] = (o[n] + o[m] + o.alpha) % 65536
end
local sum = 0
for k = 1, 16 do for j = 1, 8 do sum = sum + pool[k][names[j]] end end
print(sum)
