-- Iterating dictionaries: tables of 32 named entries each, every entry
-- visited and read back through its name, then one entry rewritten.
local dicts = {}
for d = 0, 63 do
  local made = {}
  for e = 0, 31 do made["key" .. e] = d * 32 + e end
  dicts[d + 1] = made
end
local sum = 0
local visits = 0
for round = 0, 199999 do
  local dict = dicts[round % 64 + 1]
  for name in pairs(dict) do
    sum = (sum + dict[name]) % 1000003
    visits = visits + 1
  end
  dict["key" .. (round % 32)] = round
end
print(sum .. " " .. visits)
