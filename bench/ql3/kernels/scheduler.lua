-- A round-robin scheduler: two million steps, each a method call through a
-- task's metatable, the tasks in an array (% in place of & for LuaJIT).
local Adder, Mixer, Counter = {}, {}, {}
Adder.__index, Mixer.__index, Counter.__index = Adder, Mixer, Counter
function Adder.new(k) return setmetatable({count = 0, k = k}, Adder) end
function Adder:step(t)
  self.count = self.count + 1
  return (t + self.k) % 1024
end
function Mixer.new() return setmetatable({count = 0, s = 1}, Mixer) end
function Mixer:step(t)
  self.count = self.count + 1
  self.s = (self.s * 31 + t) % 65536
  return self.s
end
function Counter.new() return setmetatable({count = 0}, Counter) end
function Counter:step(t)
  self.count = self.count + 1
  return self.count % 256
end
local tasks = {Adder.new(3), Mixer.new(), Counter.new(), Adder.new(7), Mixer.new()}
local n = #tasks
local sum = 0
for i = 0, 1999999 do
  local task = tasks[i % n + 1]
  sum = (sum + task:step(i)) % 16777216
end
print(sum .. " " .. tasks[1].count .. " " .. tasks[5].count)
