-- Calls through function values: a closure over a local, a function called
-- directly and as call and apply would (an explicit receiver, an unpacked
-- array), and a method bound to an object.
-- The Lua 5.1 that LuaJIT speaks keeps unpack global.
local unpack = table.unpack or unpack
local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({count = 0}, Counter) end
function Counter:bump(n)
  self.count = (self.count + n) % 65521
  return self.count
end
local function makeAdder(k) return function(n) return (n + k) % 1009 end end
local add = makeAdder(3)
local mix = function(a, b) return (a * 3 + b) % 1013 end
local mixWithReceiver = function(receiver, a, b) return mix(a, b) end
local counter = Counter.new()
local bump = function(n) return counter:bump(n) end
local sum = 0
for i = 0, 2999999 do
  sum = (sum + add(i) + mix(i, sum) + mixWithReceiver(nil, sum, i) + bump(i)) % 1000003
  if i % 8 == 0 then sum = (sum + mix(unpack({i, 7}))) % 1000003 end
end
print(sum .. " " .. counter.count)
