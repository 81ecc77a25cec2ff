-- Property access on a table with fixed fields.
local o = {a = 0, b = 1, c = 0}
for i = 0, 4999999 do
  o.a = (o.a + o.b) % 65536
  o.b = (o.b + 3) % 1024
  o.c = o.c + o.a * 0.5
end
print(string.format("%d %d %.0f", o.a, o.b, o.c))
