-- Computed names inside a method: the pool of tables and the names held in
-- the object's fields, read and written through locals.
local Mixer = {}
Mixer.__index = Mixer
function Mixer.new()
  local self = setmetatable({}, Mixer)
  self.names = {"alpha", "beta", "gamma", "delta", "x", "y", "width", "height"}
  self.pool = {}
  for k = 0, 15 do
    local made = {}
    for j = 0, 7 do made[self.names[j + 1]] = k + j end
    self.pool[k + 1] = made
  end
  return self
end
function Mixer:run(steps)
  for i = 0, steps - 1 do
    local o = self.pool[i % 16 + 1]
    local n = self.names[i % 8 + 1]
    local m = self.names[(i + 3) % 8 + 1]
    o[n] = (o[n] + o[m] + o.alpha) % 65536
  end
end
function Mixer:sum()
  local total = 0
  for k = 1, 16 do for j = 1, 8 do total = total + self.pool[k][self.names[j]] end end
  return total
end
local mixer = Mixer.new()
mixer:run(10000000)
print(mixer:sum())
