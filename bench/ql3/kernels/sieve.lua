-- Element reads and writes of an array: the sieve of Eratosthenes to 10^6,
-- thirty rounds.
local function sieve(n, flags)
  for i = 0, n do flags[i] = 1 end
  flags[0] = 0
  flags[1] = 0
  local count = 0
  for p = 2, n do
    if flags[p] ~= 0 then
      count = count + 1
      for m = p * 2, n, p do flags[m] = 0 end
    end
  end
  return count
end
local N = 1000000
local flags = {}
for i = 0, N do flags[i] = 0 end
local total = 0
for _ = 1, 30 do total = total + sieve(N, flags) end
print(total)
