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
