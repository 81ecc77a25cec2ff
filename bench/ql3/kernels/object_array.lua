-- An array of tables: filled by appending, sorted by a compare function over
-- two fields, then emptied from its end, a hundred rounds of 2,000.
local seed = 42
local check = 0
local items = {}
for round = 0, 99 do
  for i = 0, 1999 do
    seed = (seed * 16807) % 2147483647
    items[#items + 1] = {key = seed % 1000, id = i}
  end
  table.sort(items, function(a, b) if a.key ~= b.key then return a.key < b.key end return a.id < b.id end)
  local rank = 0
  while #items > 0 do
    local item = items[#items]
    items[#items] = nil
    if rank % 64 == 0 then check = (check + item.key * 7 + item.id) % 1000003 end
    rank = rank + 1
  end
end
print(check)
