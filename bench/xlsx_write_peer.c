/* The peer of bench_xlsx_write: libxlsxwriter in its default mode writes the cells the
 * ZYL script writes (rows of five numbers and five distinct texts, one call per cell).
 * Usage: xlsx_write_peer FILE ROWS */
#include <stdio.h>
#include <stdlib.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FILE ROWS\n", argv[0]);
    return 2;
  }
  const int rows = atoi(argv[2]);
  lxw_workbook* book = workbook_new(argv[1]);
  if (!book) return 1;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
  char text[64];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 5; ++c) worksheet_write_number(sheet, r, c, r * 10 + c + 0.5, NULL);
    for (int c = 5; c < 10; ++c) {
      snprintf(text, sizeof text, "text %d %d", r, c);
      worksheet_write_string(sheet, r, c, text, NULL);
    }
  }
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
