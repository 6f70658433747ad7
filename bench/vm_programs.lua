-- The virtual-machine benchmark programs in Lua 5.4, the same programs as
-- vm_programs.zyl. bench_vm appends the lines that time one of these functions.

local function fib(n)
  if n < 2 then
    return n
  end
  return fib(n - 1) + fib(n - 2)
end

local function int_loop(n)
  local sum = 0
  for i = 1, n do
    sum = sum + i
  end
  return sum
end

local function double_loop(n)
  local sum = 0.0
  for i = 1, n do
    sum = sum + i * 0.5
  end
  return sum
end

local function string_build(n)
  local text = ""
  local i = 0
  while i < n do
    text = text .. "x"
    i = i + 1
  end
  return text
end

local function array_sum(n)
  local values = {}
  for i = 1, n do
    values[i] = i
  end
  local sum = 0
  for i = 1, n do
    sum = sum + values[i]
  end
  return sum
end

-- Lua texts are immutable: a growing text is built the idiomatic way, in a buffer
-- table joined at the end.
local function text_append(n)
  local parts = {}
  for i = 1, n do
    parts[#parts + 1] = "abcdefghij"
  end
  return #table.concat(parts)
end

local function text_append_1mb(n)
  return text_append(n)
end

local function text_append_10mb(n)
  return text_append(n)
end

local function array_append_sum(n)
  local values = {}
  for i = 1, n do
    values[#values + 1] = i
  end
  local sum = 0
  for i = 1, n do
    sum = sum + values[i]
  end
  return sum
end

local function array_texts(n)
  local values = {}
  for i = 1, n do
    values[i] = "item " .. i
  end
  local total = 0
  for i = 1, n do
    total = total + #values[i]
  end
  return total
end

local function text_reads(n)
  local parts = {}
  for i = 1, 100000 do
    parts[i] = "abcdefghij"
  end
  local s = table.concat(parts)
  local total = 0
  for i = 1, n do
    total = total + #string.sub(s, 1, 10) + #string.sub(s, i + 1, i + 3)
  end
  return total + #s
end

local function keyed_array(n)
  local values = {}
  for i = 1, n do
    values["k" .. i] = "v" .. i
  end
  local total = 0
  for i = 1, n do
    total = total + #values["k" .. i]
  end
  return total
end

local function matrix_product(n)
  local a, b, c = {}, {}, {}
  for i = 1, n * n do
    a[i] = (i % 7) * 0.5
    b[i] = (i % 5) * 0.25
  end
  local total = 0.0
  for i = 0, n - 1 do
    local row = i * n
    for j = 1, n do
      local sum = 0.0
      for k = 1, n do
        sum = sum + a[row + k] * b[(k - 1) * n + j]
      end
      c[row + j] = sum
      total = total + sum
    end
  end
  return total
end

local function matrix_index(n)
  local a, b = {}, {}
  for i = 1, n * n do
    a[#a + 1] = (i % 7) + 0.0
    b[#b + 1] = (i % 5) + 0.0
  end
  local total = 0.0
  for i = 0, n - 1 do
    for j = 0, n - 1 do
      local sum = 0.0
      for k = 0, n - 1 do
        sum = sum + a[i * n + k + 1] * b[k * n + j + 1]
      end
      total = total + sum
    end
  end
  return total
end

local function word_count(n)
  local parts = {}
  for i = 1, n do
    parts[i] = "w" .. ((i * 7) % 1000) .. " "
  end
  parts[n + 1] = "end"
  local text = table.concat(parts)
  local words = {}
  for word in string.gmatch(text, "[^ ]+") do
    words[#words + 1] = word
  end
  local counts = {}
  local distinct = 0
  for i = 1, #words do
    local word = words[i]
    local c = counts[word]
    if c == nil then
      counts[word] = 1
      distinct = distinct + 1
    else
      counts[word] = c + 1
    end
  end
  return distinct * 1000 + counts["w7"]
end

local function quicksort(n)
  local v, los, his = {}, {}, {}
  local seed = 1
  for i = 1, n do
    seed = (seed * 75 + 74) % 65537
    v[i] = seed
  end
  local top = 1
  los[1] = 1
  his[1] = n
  while top > 0 do
    local lo, hi = los[top], his[top]
    top = top - 1
    if lo < hi then
      local pivot = v[(lo + hi) // 2]
      local i, j = lo, hi
      while i <= j do
        while v[i] < pivot do
          i = i + 1
        end
        while v[j] > pivot do
          j = j - 1
        end
        if i <= j then
          local t = v[i]
          v[i] = v[j]
          v[j] = t
          i = i + 1
          j = j - 1
        end
      end
      top = top + 1
      los[top] = lo
      his[top] = j
      top = top + 1
      los[top] = i
      his[top] = hi
    end
  end
  local check = 0
  for i = 1, n do
    check = check + v[i] * (i % 100)
  end
  return check
end

local function sieve(n)
  local flags = {}
  for i = 1, n do
    flags[i] = 1
  end
  flags[1] = 0
  local i = 2
  while i * i <= n do
    if flags[i] == 1 then
      local j = i * i
      while j <= n do
        flags[j] = 0
        j = j + i
      end
    end
    i = i + 1
  end
  local count = 0
  for k = 1, n do
    if flags[k] == 1 then
      count = count + 1
    end
  end
  return count
end

local function text_scan(n)
  local total = 0
  for i = 1, n do
    local record = "key" .. (i % 100) .. "=" .. i
    local p = string.find(record, "=", 1, true)
    local key = string.sub(record, 1, p - 1)
    total = total + #key + tonumber(string.sub(record, p + 1, p + 20))
  end
  local line = string.rep("ab;c", 1000)
  for i = 1, #line do
    if string.sub(line, i, i) == ";" then
      total = total + 1
    end
  end
  return total
end

local function box(w, h, d)
  return w * h + d
end

local function label_size(name, extra)
  return #name + extra
end

local function mix(a, b, c, name)
  return box(a, b, c) - box(b, c, a) + label_size(name, c)
end

local function nested_calls(n)
  local total = 0
  local name = "a label of some length"
  for i = 1, n do
    total = total + mix(i % 100, 3, i % 7, name)
  end
  return total
end

local function date_loop(n)
  local start = os.time({year = 2024, month = 1, day = 1, hour = 0})
  local last = os.time({year = 2024, month = 12, day = 31, hour = 0})
  local total = 0
  for i = 1, n do
    local d = start + (i % 500) * 86400
    if d <= last then
      total = total + (d - start) // 86400
    end
  end
  return total
end

-- A small JSON reader, enough for the documents the programs read: objects, arrays,
-- texts without escapes, numbers, true, false and null.
local function json_decode(text)
  local at = 1
  local function skip()
    at = string.find(text, "[^ \t\r\n]", at) or #text + 1
  end
  local function text_value()
    local close = string.find(text, '"', at + 1, true)
    local value = string.sub(text, at + 1, close - 1)
    at = close + 1
    return value
  end
  local value
  local function members(close, read)
    at = at + 1
    skip()
    if string.sub(text, at, at) == close then
      at = at + 1
      return
    end
    repeat
      read()
      skip()
      local separator = string.sub(text, at, at)
      at = at + 1
    until separator == close
  end
  value = function()
    skip()
    local first = string.sub(text, at, at)
    if first == "{" then
      local object = {}
      members("}", function()
        skip()
        local key = text_value()
        skip()
        at = at + 1  -- the colon
        object[key] = value()
      end)
      return object
    elseif first == "[" then
      local array = {}
      members("]", function() array[#array + 1] = value() end)
      return array
    elseif first == '"' then
      return text_value()
    end
    local word = string.match(text, "^[^,%]}%s]+", at)
    at = at + #word
    if word == "true" then return true elseif word == "false" then return false elseif word == "null" then return nil end
    return tonumber(word)
  end
  return value()
end

-- The value at a path of keys joined by dots, each key followed by an optional [n]
-- position in an array (from 1); nil when nothing is there.
local function json_at(document, path)
  local node = document
  for piece in string.gmatch(path, "[^.]+") do
    local key, position = string.match(piece, "^(.-)%[(%d+)%]$")
    if key == nil then key = piece end
    if key ~= "" then node = node[key] end
    if node ~= nil and position ~= nil then node = node[tonumber(position)] end
    if node == nil then return nil end
  end
  return node
end

-- The JSON document is read once into Lua tables by the reader above, and every value
-- is then found through its path text as on the ZYL side, where the path is parsed by
-- each read: json_at splits the path each time rather than indexing the tables directly.
local function json_read(n)
  local parts = {}
  for i = 1, 100 do
    parts[i] = '{"id": ' .. i .. ', "qty": ' .. (i % 7) .. ', "cents": ' .. ((i * 37) % 1000) ..
               ', "customer": {"name": "customer ' .. i .. '", "city": "city ' .. ((i * 13) % 97) .. '"}}'
  end
  local document = json_decode('{"orders": [' .. table.concat(parts, ", ") .. ']}')
  local total = 0
  for i = 1, n do
    local path = "orders[" .. (i % 100 + 1) .. "]"
    total = total + json_at(document, path .. ".qty") * json_at(document, path .. ".cents") +
            #json_at(document, path .. ".customer.city")
  end
  return total
end

local function binary_search(n)
  local v = {}
  for i = 1, n do v[i] = i * 3 end
  local found = 0
  for i = 1, n do
    local key = (i * 7) % (n * 3)
    local lo, hi = 1, n
    while lo <= hi do
      local middle = (lo + hi) // 2
      if v[middle] == key then
        found = found + middle
        break
      end
      if v[middle] < key then lo = middle + 1 else hi = middle - 1 end
    end
  end
  return found
end

local function digits_collatz(n)
  local total = 0
  for i = 1, n do
    local d = i
    repeat
      total = total + d % 10
      d = d // 10
    until d == 0
  end
  for i = 1, n // 10 do
    local x = i
    while x ~= 1 do
      if x % 2 == 0 then x = x // 2 else x = 3 * x + 1 end
      total = total + 1
    end
  end
  return total
end

local function clamp_sum(a, b, c, low, high)
  local sum = a + b + c
  if sum < low then
    sum = low
  end
  if sum > high then
    sum = high
  end
  return sum
end

local function int_parameters(n)
  local total = 0
  for i = 1, n do
    total = total + clamp_sum(i % 100, i % 37, 3, 10, 120)
  end
  return total
end

local function tak(x, y, z)
  if y < x then
    return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
  end
  return z
end

local function takeuchi(n)
  local total = 0
  for i = 1, n do
    total = total + tak(18, 12, 6)
  end
  return total
end

local function spaced(value, separator, tail)
  local digit = "" .. (value % 10)
  local higher = value // 10
  if higher == 0 then
    return digit .. tail
  end
  return spaced(higher, separator, separator .. digit .. tail)
end

local function text_parameters(n)
  local total = 0
  for i = 1, n do
    total = total + #spaced((i % 1000) * 7919 + i, ",", ";")
  end
  return total
end

local function mid_scan(n)
  local parts = {}
  for i = 1, n do
    parts[i] = "ab;c"
  end
  local s = table.concat(parts)
  local count = 0
  for i = 1, #s do
    if s:sub(i, i) == ";" then
      count = count + 1
    end
  end
  return count
end

-- The characters of a UTF-8 text taken one by one as texts, as Lua takes them.
local function mid_scan_utf8(n)
  local parts = {}
  for i = 1, n do
    parts[i] = "aé;c"
  end
  local s = table.concat(parts)
  local count = 0
  for c in s:gmatch(utf8.charpattern) do
    if c == ";" then
      count = count + 1
    end
  end
  return count
end

local function csv_build(n)
  local parts = {}
  for i = 1, n do
    parts[i] = i .. "," .. "name" .. (i % 97) .. "," .. ((i * 7) % 1000) .. "\n"
  end
  local csv = table.concat(parts)
  local total = 0
  for line in csv:gmatch("([^\n]*)\n") do
    local fields = {}
    for field in (line .. ","):gmatch("([^,]*),") do
      fields[#fields + 1] = field
    end
    total = total + tonumber(fields[1]) + #fields[2] + tonumber(fields[3])
  end
  return total
end

local function bubble_sort(n)
  local names = {}
  local seed = 1
  for i = 1, n do
    seed = (seed * 75 + 74) % 65537
    names[i] = "name" .. seed
  end
  for i = 1, n - 1 do
    for j = 1, n - i do
      if names[j] > names[j + 1] then
        local t = names[j]
        names[j] = names[j + 1]
        names[j + 1] = t
      end
    end
  end
  local check = 0
  for i = 1, n do
    check = check + (i % 100) * tonumber(names[i]:sub(5))
  end
  return check
end

local function sort_texts(n)
  local names = {}
  local seed = 1
  for i = 1, n do
    seed = (seed * 75 + 74) % 65537
    names[i] = "name" .. seed
  end
  table.sort(names)
  local joined = table.concat(names, ",")
  local parts = {}
  for part in (joined .. ","):gmatch("([^,]*),") do
    parts[#parts + 1] = part
  end
  return #joined + #parts + #parts[1] * 1000 + tonumber(parts[n]:sub(5))
end

local function implode_texts(n)
  local lines = {}
  for i = 1, n do
    lines[i] = "line " .. i .. " of the text"
  end
  local joined = table.concat(lines, "\n")
  local parts = {}
  for part in (joined .. "\n"):gmatch("([^\n]*)\n") do
    parts[#parts + 1] = part
  end
  local again = table.concat(parts, "; ")
  return #joined + #again + #parts
end

local function explode_lines(n)
  local parts = {}
  for i = 1, n do
    parts[i] = "line " .. i .. " of the text with words\n"
  end
  local text = table.concat(parts)
  local lines = {}
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do
    lines[#lines + 1] = line
  end
  return #lines + #text + #lines[n] * 1000
end

-- The append forms, each text built in a buffer table joined at the end.
local function append_number_first(n)
  local parts = {}
  for i = 1, n do
    parts[#parts + 1] = i .. ",item\n"
  end
  return #table.concat(parts)
end

local function append_double(n)
  local parts = {}
  local d = 0.25
  for i = 1, n do
    parts[#parts + 1] = string.format("%.6f", d) .. ";"
    d = d + 1
  end
  return #table.concat(parts)
end

local function append_piece(i)
  return "p" .. (i % 1000) .. ";"
end

local function append_call(n)
  local parts = {}
  for i = 1, n do
    parts[#parts + 1] = append_piece(i)
  end
  return #table.concat(parts)
end

local function append_json(n)
  local parts = {}
  local j = {a = "value", b = 12}
  for i = 1, n do
    parts[#parts + 1] = tostring(j.a) .. ","
  end
  return #table.concat(parts)
end

local function append_choice(n)
  local parts = {}
  for i = 1, n do
    parts[#parts + 1] = (i % 3 == 0 and "fizz" or "no") .. "\n"
  end
  return #table.concat(parts)
end

local function append_chain(n)
  local parts = {}
  for i = 1, n do
    parts[#parts + 1] = "x" .. i .. "\n"
  end
  return #table.concat(parts)
end

local function append_element(n)
  local rows = {{}, {}}
  for i = 1, n do
    local row = rows[1]
    row[#row + 1] = "r" .. i .. ";"
  end
  return #table.concat(rows[1])
end

local function mandelbrot(n)
  local total = 0
  for y = 0, n - 1 do
    local ci = y * 2.0 / n - 1.0
    for x = 0, n - 1 do
      local cr = x * 3.0 / n - 2.0
      local zr, zi, k = 0.0, 0.0, 0
      while k < 50 and zr * zr + zi * zi <= 4.0 do
        local t = zr * zr - zi * zi + cr
        zi = 2.0 * zr * zi + ci
        zr = t
        k = k + 1
      end
      total = total + k
    end
  end
  return total
end

local function append_after_empty(n)
  local parts = {}
  for i = 1, n do
    parts[#parts + 1] = i .. ","
  end
  return #("" .. table.concat(parts))
end

-- The length kept beside the pieces, as a Lua program would.
local function append_length_utf8(n)
  local parts = {}
  local length = 0
  local total = 0
  for i = 1, n do
    parts[#parts + 1] = "aé"
    length = length + 2
    total = total + length
  end
  return total
end

-- Characters read at any place of a UTF-8 text: split once into a table of characters,
-- as Lua reaches them.
local function utf8_pieces(n)
  local parts = {}
  for i = 1, n do
    parts[i] = "aé;c"
  end
  local chars = {}
  for c in table.concat(parts):gmatch(utf8.charpattern) do
    chars[#chars + 1] = c
  end
  return chars
end

local function mid_descending_utf8(n)
  local chars = utf8_pieces(n)
  local count = 0
  for i = #chars, 1, -1 do
    if chars[i] == ";" then
      count = count + 1
    end
  end
  return count
end

local function mid_random_utf8(n)
  local chars = utf8_pieces(n)
  local size = #chars
  local seed = 1
  local count = 0
  for i = 1, 4 * n do
    seed = (seed * 75 + 74) % 65537
    local p = (seed * 31 + i * 97) % size
    if chars[p + 1] == ";" then
      count = count + 1
    end
    count = count + utf8.len(table.concat(chars, "", p + 1, math.min(p + 2, size)))
  end
  return count
end

local function greeting_size(name, k)
  local line = "Hello, " .. name
  if k > 5 then
    line = line .. "!"
  end
  return #line + k
end

local function text_local_calls(n)
  local total = 0
  for i = 1, n do
    total = total + greeting_size("world", i % 10)
  end
  return total
end

local function clamp_double(a, b, c, low, high)
  local sum = a + b + c
  if sum < low then sum = low end
  if sum > high then sum = high end
  return sum
end
local function double_parameters(n)
  local total = 0.0
  for i = 1, n do
    total = total + clamp_double((i % 100) * 0.5, i % 37, 3.0, 10.0, 120.0)
  end
  return total
end
local function clamp_long(a, b, c, low, high)
  local sum = a + b + c
  if sum < low then sum = low end
  if sum > high then sum = high end
  return sum
end
local function long_parameters(n)
  local total = 0
  for i = 1, n do
    total = total + clamp_long(i % 100, i % 37, 3, 10, 120)
  end
  return total
end
local function lattice_paths(x, y)
  local r = 0
  if x == 0 or y == 0 then return 1 end
  r = lattice_paths(x - 1, y) + lattice_paths(x, y - 1)
  return r
end
local function recursion_with_local(n)
  local total = 0
  for i = 1, n do total = total + lattice_paths(7, 7) end
  return total
end
local function pick_text(a, b, k)
  local out = b
  if k > 5 then out = a end
  return out
end
local function text_choice_calls(n)
  local total = 0
  for i = 1, n do total = total + #pick_text("alpha", "be", i % 10) end
  return total
end
local g_total, g_step, g_count = 0, 0, 0
local function bump_count() g_count = g_count + 1; return g_count end
local function global_counters(n)
  g_total = 0; g_step = 3; g_count = 0
  for i = 1, n do
    g_total = g_total + i * g_step
    bump_count()
  end
  return g_total + g_count
end
local function global_totals(n)
  g_total = 0; g_step = 3; g_count = 0
  for i = 1, n do
    g_total = g_total + i * g_step
    g_count = g_count + 1
  end
  return g_total + g_count
end
local function fib_long(n)
  if n < 2 then return n end
  return fib_long(n - 1) + fib_long(n - 2)
end
local function long_recursion(n) return fib_long(n) end
