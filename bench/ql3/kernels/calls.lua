-- Method calls and closure calls.
local Acc = {}
Acc.__index = Acc
function Acc.new() return setmetatable({total = 0}, Acc) end
function Acc:add(n)
  self.total = (self.total + n) % 1000003
  return self.total
end
local function makeStep(k) return function(n) return (n * k) % 1009 end end
local acc = Acc.new()
local step = makeStep(7)
local sum = 0
for i = 0, 2999999 do
  sum = (sum + acc:add(i) + step(i)) % 1000003
end
print(string.format("%d %d", sum, acc.total))
