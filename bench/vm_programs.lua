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
