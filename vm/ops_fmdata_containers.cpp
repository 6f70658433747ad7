// Container values of a run: loading files, container data from FileMaker, reading
// streams, file names and picture sizes (CONTAINER_LOADFILE, GETCONTAINER,
// CONTAINER_GETDATA, CONTAINER_GETFILENAME, GET_IMAGESIZE).
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/zero_bytes.h"
#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/text.h"
#include "library/image_size.h"
#include "vm/handlers_data.h"
#include "vm/host_state.h"
#include "vm/runtime.h"

using D = DataHandlers;

// Pairs with the plain `new` used wherever a record's data is set; data obtained in another way
// must not be put in a record. Deleting null does nothing.
void BinaryDataDeleter::operator()(fmx::BinaryData* data) const noexcept { delete data; }

// Frees the data but keeps the record in the list, since cells refer to containers by index and
// erasing one would shift those behind it. Afterwards data_of gives null for this index. An index
// outside the list, or a run without host state, is ignored.
void releaseContainerData(ZYL_Runtime& rt, int32_t index) {
  if (!rt.host || index < 0 || static_cast<size_t>(index) >= rt.host->containers.size()) return;
  rt.host->containers[static_cast<size_t>(index)].data.reset();
}

namespace {

// Extensions are in lower case without the dot, the form the lookup compares with. Codes need
// exactly four characters, or quad() throws; hence the closing space in "PDF ".
struct ExtensionCode {
  std::string_view extension;
  const char* code;
};
constexpr std::array<ExtensionCode, 13> kContainerTypes{{
    {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"png", "PNGf"}, {"gif", "GIFf"}, {"eps", "EPS "},
    {"meta", "META"}, {"bmp", "BMPf"}, {"pdf", "PDF "}, {"tiff", "TIFF"}, {"tif", "TIFF"},
    {"webp", "WEBP"}, {"svg", "SVG "}, {"", "FILE"},
}};

// Also receives type codes supplied by the running program, so a text of the wrong length raises
// here.
fmx::QuadChar quad(const std::string& text) {
  fmx::QuadChar code;
  if (!fmx::QuadChar::from_text(text, code))
    throw std::invalid_argument("QuadChar requires exactly 4 characters");
  return code;
}

const fmx::QuadChar kFileName('F', 'N', 'A', 'M');

// A missing stream and an empty one both give "". The buffer gets the stream's full size first,
// because get_data writes straight into it.
std::string stream_bytes(const fmx::BinaryData& data, const fmx::QuadChar& code) {
  const int index = data.index_of(code);
  if (index < 0) return {};
  std::string bytes(data.size_at(index), '\0');
  if (!bytes.empty()) data.get_data(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data());
  return bytes;
}

std::string file_name_of(const fmx::BinaryData& data) {
  fmx::Text name;
  if (!data.get_fnam(name)) return {};
  return TextAsUTF8String2(name);
}

}  // namespace

// Only the part after the last dot counts, in any letter case: "scan.old.JPG" gives "JPEG". No
// dot, nothing after the dot ("notes.") or an extension not in the table gives "FILE".
std::string getContainerTypeFromFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "FILE";
  std::string extension = name.substr(dot + 1);
  // std::tolower is undefined for negative values, which bytes above 127 can be as plain char, so
  // each goes through unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const ExtensionCode& entry : kContainerTypes)
    if (!entry.extension.empty() && entry.extension == extension) return entry.code;
  return "FILE";
}

// Three bytes per UTF-16 unit is enough: a single unit needs at most 3 and a surrogate pair needs
// 4 of its 6. The buffer is then cut to the length written. Any exception becomes "", so callers
// cannot tell a failed conversion from an empty text.
std::string TextAsUTF8String2(const fmx::Text& text) {
  try {
    const uint32_t units = text.size();
    std::string buffer(static_cast<size_t>(units) * 3, '\0');
    const size_t length = text.get_bytes(buffer.data(), buffer.size(), 0, units, fmx::Encoding::kUTF8);
    return buffer.substr(0, length);
  } catch (...) {
    return {};
  }
}

// The cell's index decides what happens: -1 creates a record and stores its index in the cell, any
// other value adds the file as a further stream to that record. The file is read before the list
// is touched, so a file that cannot be opened changes neither.
void Container_LoadFile(ZYL_Runtime& rt, vstack& cell, const std::string& path) {
  // The path reaches the system as a zero-terminated string, so a zero byte inside it would open a
  // shorter, different path.
  zyl::check_no_zero_byte(path, "Path");
  std::vector<FileMakerContainer>& containers = host_state(rt).containers;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Cannot open file: " + path);
  // Both separators count on every platform: "/tmp/a/pic.png" gives "pic.png".
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const fmx::QuadChar code = quad(getContainerTypeFromFileName(name));
  fmx::Text name_text;
  name_text.assign_with_length(name.data(), name.size());
  if (cell.ival == -1) {
    FileMakerContainer record;
    record.data.reset(new fmx::BinaryData());
    record.data->add_fnam(name_text);
    int width = 0;
    int height = 0;
    // The size stream holds 16 bits each: a larger picture is measured from its bytes.
    if (zyl::GetImageSize(path, width, height) && width <= 0xFFFF && height <= 0xFFFF)
      record.data->add_size(static_cast<int16_t>(width), static_cast<int16_t>(height));
    record.data->add(code, static_cast<uint32_t>(bytes.size()), bytes.data());
    containers.push_back(std::move(record));
    cell.ival = static_cast<int32_t>(containers.size() - 1);
    return;
  }
  // A record whose data was released still has a valid index but no data, so both are checked.
  if (cell.ival < 0 || static_cast<size_t>(cell.ival) >= containers.size() ||
      !containers[static_cast<size_t>(cell.ival)].data)
    throw std::runtime_error("Container not initialized");
  fmx::BinaryData& data = *containers[static_cast<size_t>(cell.ival)].data;
  // One stream per type: a second PNG for the same container is refused. The check comes before
  // anything is added, so a refusal leaves the container as it was.
  if (data.index_of(code) >= 0)
    throw std::runtime_error("Stream '" + code.text() + "' already exists in the container");
  data.add_fnam(name_text);
  data.add(code, static_cast<uint32_t>(bytes.size()), bytes.data());
}

// A text result becomes a container that carries only a file name and no content stream. Any other
// type throws before the list or the stack cell changes.
void GetFMContainer(ZYL_Runtime& rt, const fmx::ExprEnv& env) {
  rt.__stackcheck(1, rt.pc);
  fmx::Text expression;
  const std::string text = rt.getstringfromstack(rt.sp);
  expression.assign_with_length(text.data(), text.size());
  fmx::Data result;
  env.Evaluate(expression, result);
  FileMakerContainer record;
  if (result.native_type() == fmx::DataType::kBinary) {
    // The record needs its own object, because `result` ends with this function.
    record.data.reset(new fmx::BinaryData(result.get_binary_data()));
  } else if (result.native_type() == fmx::DataType::kText) {
    record.data.reset(new fmx::BinaryData());
    record.data->add_fnam(result.get_as_text());
  } else {
    throw std::runtime_error("Type mismatch: Expected a container or text.");
  }
  std::vector<FileMakerContainer>& containers = host_state(rt).containers;
  containers.push_back(std::move(record));
  vstack& slot = rt.result_slot(1);
  slot.type = TYPE_CONTAINER;
  slot.ival = static_cast<int32_t>(containers.size() - 1);
}

namespace {

// Null covers each way of having no data: another cell type, a negative index, no host state, an
// index past the list, or a released record. The pointer still belongs to the record and is valid
// only until that is released.
const fmx::BinaryData* data_of(const ZYL_Runtime& rt, const vstack& cell) {
  if (cell.type != TYPE_CONTAINER || cell.ival < 0 || !rt.host ||
      static_cast<size_t>(cell.ival) >= rt.host->containers.size())
    return nullptr;
  return rt.host->containers[static_cast<size_t>(cell.ival)].data.get();
}

}  // namespace

// Without a type the stream is chosen by the stored file name, so "a.png" reads "PNGf"; a
// container without a name then gives "". A given type must have four characters.
std::string Container_GetData(const ZYL_Runtime& rt, const vstack& cell, const std::string& type) {
  const fmx::BinaryData* data = data_of(rt, cell);
  if (data == nullptr) return {};
  if (!type.empty()) return stream_bytes(*data, quad(type));
  if (data->index_of(kFileName) < 0) return {};
  return stream_bytes(*data, quad(getContainerTypeFromFileName(file_name_of(*data))));
}

std::string Container_GetFileName(const ZYL_Runtime& rt, const vstack& cell) {
  const fmx::BinaryData* data = data_of(rt, cell);
  if (data == nullptr) return {};
  std::string name = file_name_of(*data);
  // Drops everything up to the first colon: "image:photo.png" gives "photo.png".
  const size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

uint32_t Container_GetSize(const ZYL_Runtime& rt, const vstack& cell) {
  const fmx::BinaryData* data = data_of(rt, cell);
  int16_t width = 0;
  int16_t height = 0;
  if (data == nullptr || !data->get_size(width, height)) return 0;
  // Width sits in the low 16 bits, height in the high 16: 640 by 480 gives 480 * 65536 + 640 =
  // 31457920. Going through uint16_t stops sign extension, so a width of 40000, held as -25536,
  // comes back as 40000.
  return static_cast<uint16_t>(width) | (static_cast<uint32_t>(static_cast<uint16_t>(height)) << 16);
}

namespace {

// Operands count from the running function's first local. Only the range is checked here; a local
// that is no container is left to data_of, which answers null.
vstack& container_local(ZYL_Runtime& rt, int operand, const char* message) {
  const int slot = rt.loop.locals_base + operand;
  if (slot < 0 || slot >= static_cast<int>(rt.locals.size())) throw std::runtime_error(message);
  return rt.locals[static_cast<size_t>(slot)];
}

}  // namespace

// CONTAINER_LOADFILE flag, v: loads the file at the path on top into the local.
void D::op_CONTAINER_LOADFILE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  const int slot = rt.loop.locals_base + rt.operand(2);
  ZYL_Runtime::__arrcheck(rt.locals, slot, rt.pc);
  // The path is popped only after the load, so it is still on the stack if loading throws.
  Container_LoadFile(rt, rt.locals[static_cast<size_t>(slot)], rt.getstringfromstack(rt.sp));
  rt.pop(1);
}

// GETCONTAINER: the FileMaker expression on top becomes a container value.
void D::op_GETCONTAINER(R& rt, int) {
  if (rt.loop.env == nullptr) throw std::runtime_error("GETCONTAINER needs FileMaker");
  GetFMContainer(rt, *rt.loop.env);
}

// CONTAINER_GETDATA v, flag: a stream's bytes (type code on top when flag > 0).
void D::op_CONTAINER_GETDATA(R& rt, int) {
  const vstack& cell = container_local(rt, rt.operand(1), "Invalid variable index - Container_GetData");
  // With a type code the bytes replace it and the stack depth stays the same; without one they are
  // pushed and it grows by one.
  if (rt.operand(2) > 0) {
    rt.__stackcheck(1, rt.pc);
    std::string bytes = Container_GetData(rt, cell, rt.getstringfromstack(rt.sp));
    rt.set_result_text(1, std::move(bytes));
    return;
  }
  rt.push_text(Container_GetData(rt, cell, std::string()));
}

// CONTAINER_GETFILENAME v: pushes the container's file name.
void D::op_CONTAINER_GETFILENAME(R& rt, int) {
  const vstack& cell =
      container_local(rt, rt.operand(1), "Invalid variable index - Container_GetFileName");
  rt.push_text(Container_GetFileName(rt, cell));
}

// GET_IMAGESIZE: a picture path or container on top becomes "WxH".
void D::op_GET_IMAGESIZE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  const vstack& top = rt.top();
  int width = 0;
  int height = 0;
  if (top.type == TYPE_STRING) {
    zyl::check_no_zero_byte(top.text, "Path");
    // A picture that cannot be measured gives "0x0" rather than an error, as does a container
    // without a size.
    if (!zyl::GetImageSize(top.text, width, height)) width = height = 0;
  } else if (top.type == TYPE_CONTAINER) {
    const uint32_t size = Container_GetSize(rt, top);
    width = static_cast<int>(size & 0xFFFF);
    height = static_cast<int>(size >> 16);
  } else {
    throw std::runtime_error("Wrong datatype in Get_ImageSize");
  }
  rt.set_result_text(1, std::to_string(width) + "x" + std::to_string(height));
}
