-- Fields of tables of one layout: sixteen million reads and writes of named
-- fields, eight per step.
local objects = {}
for k = 0, 3 do objects[k + 1] = {x = k, y = 1, z = 0} end
for i = 0, 1999999 do
  local o = objects[i % 4 + 1]
  o.x = (o.x + o.y) % 65536
  o.y = (o.y + 3) % 1024
  o.z = (o.z + o.x) % 1048576
end
local sum = 0
for k = 1, 4 do sum = sum + objects[k].x + objects[k].y + objects[k].z end
print(sum)
