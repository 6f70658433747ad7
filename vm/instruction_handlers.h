// The instruction handlers of the virtual machine, one static member per opcode.
//
// The dispatch table (vm/dispatch.cpp) picks up op_<name> for every row of
// core/instructions.def whose handler is declared here; a row without one raises
// "Instruction not available: " + name. To add instructions, declare them here under
// their family and define them in that family's vm/ops_<family>.cpp.
//
// A handler runs with pc at its own code word; it reads operands with rt.operand(i),
// checks the stack with rt.__stackcheck(n, rt.pc) before it reads, and sets
// rt.loop.jumped when it places pc itself. Errors are thrown (std::invalid_argument
// for bad ids, indexes and modes, std::runtime_error otherwise).
#pragma once

class ZYL_Runtime;

struct InstructionHandlers {
  using R = ZYL_Runtime;

  // Jumps, calls and returns (ops_calls.cpp).
  static void op_JMP(R&, int);
  static void op_JMPR(R&, int);
  static void op_CALL(R&, int);
  static void op_ENTER(R&, int);
  static void op_LDPARX(R&, int);
  static void op_RETURN(R&, int);

  // Errors, THROW and TRY/CATCH (ops_errors.cpp).
  static void op_THROW(R&, int);
  static void op_TRY(R&, int);
  static void op_CATCH(R&, int);
  static void op_ENDTRY(R&, int);
  static void op_TRYAGAIN(R&, int);
  static void op_LASTERROR(R&, int);

  // Comparisons, skips and logic (ops_compare.cpp).
  static void op_SKP_GE(R&, int);
  static void op_SKP_LE(R&, int);
  static void op_SKP_EQ(R&, int);
  static void op_SKP_NEQ(R&, int);
  static void op_SKP_GEQ(R&, int);
  static void op_SKP_LEQ(R&, int);
  static void op_SKP_Zero(R&, int);
  static void op_SKP_One(R&, int);
  static void op_CMP_GE(R&, int);
  static void op_CMP_LE(R&, int);
  static void op_CMP_EQ(R&, int);
  static void op_CMP_NEQ(R&, int);
  static void op_CMP_GEQ(R&, int);
  static void op_CMP_LEQ(R&, int);
  static void op_AND(R&, int);
  static void op_OR(R&, int);
  static void op_XOR(R&, int);
  static void op_X2BOOL(R&, int);
  static void op_INVERSE(R&, int);

  // Arithmetic and mathematical functions (ops_arithmetic.cpp).
  static void op_ADD_II(R&, int);
  static void op_ADD_IL(R&, int);
  static void op_ADD_IF(R&, int);
  static void op_ADD_LI(R&, int);
  static void op_ADD_LL(R&, int);
  static void op_ADD_LF(R&, int);
  static void op_ADD_FI(R&, int);
  static void op_ADD_FL(R&, int);
  static void op_ADD_FF(R&, int);
  static void op_SUB_II(R&, int);
  static void op_SUB_IL(R&, int);
  static void op_SUB_IF(R&, int);
  static void op_SUB_LI(R&, int);
  static void op_SUB_LL(R&, int);
  static void op_SUB_LF(R&, int);
  static void op_SUB_FI(R&, int);
  static void op_SUB_FL(R&, int);
  static void op_SUB_FF(R&, int);
  static void op_MUL_II(R&, int);
  static void op_MUL_IL(R&, int);
  static void op_MUL_IF(R&, int);
  static void op_MUL_LI(R&, int);
  static void op_MUL_LL(R&, int);
  static void op_MUL_LF(R&, int);
  static void op_MUL_FI(R&, int);
  static void op_MUL_FL(R&, int);
  static void op_MUL_FF(R&, int);
  static void op_DIV_II(R&, int);
  static void op_DIV_IL(R&, int);
  static void op_DIV_IF(R&, int);
  static void op_DIV_LI(R&, int);
  static void op_DIV_LL(R&, int);
  static void op_DIV_LF(R&, int);
  static void op_DIV_FI(R&, int);
  static void op_DIV_FL(R&, int);
  static void op_DIV_FF(R&, int);
  static void op_CONC(R&, int);
  static void op_ADDC(R&, int);
  static void op_SUBC(R&, int);
  static void op_MOD(R&, int);
  static void op_ABS(R&, int);
  static void op_FLOOR(R&, int);
  static void op_ROUND(R&, int);
  static void op_FACT(R&, int);
  static void op_SIN(R&, int);
  static void op_COS(R&, int);
  static void op_TAN(R&, int);
  static void op_aSin(R&, int);
  static void op_aCos(R&, int);
  static void op_aTan(R&, int);
  static void op_SQRT(R&, int);
  static void op_LN(R&, int);
  static void op_LOG(R&, int);
  static void op_XupY(R&, int);
  static void op_XupP(R&, int);
  static void op_ATAN2(R&, int);
  static void op_MIN(R&, int);
  static void op_MAX(R&, int);

  // Stack moves, literals and conversions (ops_convert.cpp).
  static void op_PUSH(R&, int);
  static void op_POP(R&, int);
  static void op_SWAP(R&, int);
  static void op_LDSTR(R&, int);
  static void op_LDNUM(R&, int);
  static void op_LDINT(R&, int);
  static void op_L2I(R&, int);
  static void op_D2I(R&, int);
  static void op_TS2I(R&, int);
  static void op_T2I(R&, int);
  static void op_B2I(R&, int);
  static void op_F2I(R&, int);
  static void op_I2L(R&, int);
  static void op_B2L(R&, int);
  static void op_F2L(R&, int);
  static void op_D2L(R&, int);
  static void op_T2L(R&, int);
  static void op_TS2L(R&, int);
  static void op_I2F(R&, int);
  static void op_B2F(R&, int);
  static void op_L2F(R&, int);
  static void op_B2A(R&, int);
  static void op_I2A(R&, int);
  static void op_L2A(R&, int);
  static void op_F2A(R&, int);
  static void op_F2AF(R&, int);
  static void op_A2I(R&, int);
  static void op_A2L(R&, int);
  static void op_A2F(R&, int);

  // Console output, run state and URL texts (ops_output.cpp).
  static void op_PRINT(R&, int);
  static void op_PRINT_DEBUGG(R&, int);
  static void op_USEC(R&, int);
  static void op_HTTPSTATUS(R&, int);
  static void op_HTTPHEADERS(R&, int);
  static void op_SETOPTION(R&, int);
  static void op_URL_ENCODE(R&, int);
  static void op_URL_DECODE(R&, int);

  // Scalar variables (ops_variables.cpp).
  static void op_DECL(R&, int);
  static void op_LDVARL(R&, int);
  static void op_LDVARG(R&, int);
  static void op_STOREL(R&, int);
  static void op_STOREG(R&, int);
};
