// The work of the dialog instructions ALERT, CONFIRM and REQUEST, apart from the operand
// stack. The virtual machine checks that the stack holds the n argument cells, passes
// their texts here (bottom to top, so the message first), pops all but the message's
// cell and stores the answer in it:
//
//   CONFIRM n:  answer = confirm_instruction(texts of cells sp-n+1 .. sp);
//               sp -= n - 1; cell[sp] becomes a bool cell holding answer.
//   REQUEST n:  the same with request_instruction; cell[sp] becomes a string cell.
//   ALERT:      alert_instruction(text of cell[sp]); sp -= 1.
#pragma once

#include <span>
#include <string>

// ConfirmDialog with the message, "OK" and an empty second title; the answer is dropped.
void alert_instruction(const std::string& message);

// message [, first button [, second button]]; the titles default to "OK" and "Cancel".
// Throws std::out_of_range for a count outside 1 to 3.
bool confirm_instruction(std::span<const std::string> arguments);

// message [, preset [, first button [, second button]]]; the preset defaults to "", the
// titles to "OK" and "Cancel". Throws std::out_of_range for a count outside 1 to 4.
std::string request_instruction(std::span<const std::string> arguments);
