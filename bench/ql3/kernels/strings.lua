-- String building: small strings concatenated, collected and joined.
local total = 0
for round = 0, 9 do
  local parts = {}
  for i = 0, 19999 do
    parts[#parts + 1] = "item" .. i .. ":" .. (i % 7) .. ";"
  end
  local text = table.concat(parts)
  total = total + #text
end
print(total)
