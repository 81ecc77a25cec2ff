-- String building by concatenation: texts of two thousand small pieces (a
-- number and a few characters each) grown one piece at a time, then read once.
local total = 0
local check = 0
for round = 0, 299 do
  local text = ""
  for i = 0, 1999 do
    text = text .. "<" .. (i % 97) .. ">"
    if i % 16 == 0 then text = text .. "\n" end
  end
  total = total + #text
  check = (check + string.byte(text, #text - 1 - (round % 3))) % 65536
end
print(total .. " " .. check)
