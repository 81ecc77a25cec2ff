-- JSON round trips: a hundred records of strings, numbers, booleans, a
-- nested table and an array, written and read back, five hundred times.
-- Lua has no JSON of its own: a small writer and reader in plain Lua.
local concat, format, sub, byte, find = table.concat, string.format, string.sub, string.byte, string.find

local function quote(s)
  return '"' .. s:gsub('[%c"\\]', function(c) return format("\\u%04x", byte(c)) end) .. '"'
end

local write
function write(v, out)
  local t = type(v)
  if t == "table" then
    if #v > 0 then
      out[#out + 1] = "["
      for i = 1, #v do
        if i > 1 then out[#out + 1] = "," end
        write(v[i], out)
      end
      out[#out + 1] = "]"
    else
      out[#out + 1] = "{"
      local first = true
      for k, x in pairs(v) do
        if not first then out[#out + 1] = "," end
        first = false
        out[#out + 1] = quote(k)
        out[#out + 1] = ":"
        write(x, out)
      end
      out[#out + 1] = "}"
    end
  elseif t == "string" then
    out[#out + 1] = quote(v)
  else
    out[#out + 1] = tostring(v)
  end
end

local function stringify(v)
  local out = {}
  write(v, out)
  return concat(out)
end

local read
local function skip(s, i) return find(s, "[^ \t\r\n]", i) end
function read(s, i)
  i = skip(s, i)
  local c = byte(s, i)
  if c == 123 then -- {
    local obj = {}
    i = skip(s, i + 1)
    if byte(s, i) == 125 then return obj, i + 1 end
    while true do
      local key
      key, i = read(s, i)
      i = skip(s, i)
      obj[key], i = read(s, i + 1)
      i = skip(s, i)
      if byte(s, i) == 125 then return obj, i + 1 end
      i = i + 1
    end
  elseif c == 91 then -- [
    local arr = {}
    i = skip(s, i + 1)
    if byte(s, i) == 93 then return arr, i + 1 end
    while true do
      arr[#arr + 1], i = read(s, i)
      i = skip(s, i)
      if byte(s, i) == 93 then return arr, i + 1 end
      i = i + 1
    end
  elseif c == 34 then -- "
    local j = i + 1
    local parts = {}
    while true do
      local k = find(s, '["\\]', j)
      if byte(s, k) == 34 then
        parts[#parts + 1] = sub(s, j, k - 1)
        return concat(parts), k + 1
      end
      parts[#parts + 1] = sub(s, j, k - 1)
      local e = sub(s, k + 1, k + 1)
      if e == "u" then
        parts[#parts + 1] = string.char(tonumber(sub(s, k + 2, k + 5), 16))
        j = k + 6
      else
        parts[#parts + 1] = ({n = "\n", t = "\t", r = "\r", b = "\b", f = "\f"})[e] or e
        j = k + 2
      end
    end
  elseif c == 116 then return true, i + 4
  elseif c == 102 then return false, i + 5
  elseif c == 110 then return nil, i + 4
  else
    local _, j = find(s, "^-?[%d.eE+-]+", i)
    return tonumber(sub(s, i, j)), j + 1
  end
end

local function parse(s) return (read(s, 1)) end

local records = {}
for i = 0, 99 do
  records[i + 1] = {name = "item" .. i, id = i, on = i % 2 == 0, tags = {"red", "green", "t" .. (i % 5)},
                    pos = {x = i, y = i * 2}}
end
local total = 0
local check = 0
for round = 0, 499 do
  local text = stringify(records)
  local back = parse(text)
  local record = back[round % 100 + 1]
  total = total + #text
  check = (check + record.pos.y + #record.tags[3] + (record.on and 1 or 0)) % 1000003
  records[round % 100 + 1].id = round
end
print(total .. " " .. check)
