// Writes the seed corpus of install_file_fuzz into the folder given: files
// from the tests' builder, valid ones and ones cut or bent at each field.
#include <cstdio>
#include <fstream>
#include <string>

#include "conduits/install/tests/install_files.h"

using namespace installfiles;

namespace {

// The folder must exist already, since opening a stream does not create one. Binary mode keeps the
// bytes free of line-end conversion.
void Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  FileSpec withSort = RecordDatabase();
  withSort.sortInfo = Text("SORT");
  FileSpec empty = RecordDatabase("Empty");
  empty.records.clear();
  empty.appInfo.reset();
  FileSpec emptyEntries = RecordDatabase("Zero");
  // Records without data may leave neighbouring entries at one offset, which the fuzz target's
  // order check accepts as long as no offset goes back.
  emptyEntries.records = {{0, 0, 1, {}}, {0x80, 3, 2, {}}};
  FileSpec macro = RecordDatabase("Macro");
  // This pair of creator and type is the one for which the install engine looks for a free name.
  macro.creator = Code("qvmx");
  macro.type = Code("macr");

  Write(folder, "record.vdb", BuildFile(RecordDatabase()));
  Write(folder, "record_sort.vdb", BuildFile(withSort));
  Write(folder, "record_empty.vdb", BuildFile(empty));
  Write(folder, "record_zero_entries.vdb", BuildFile(emptyEntries));
  Write(folder, "macro.vdb", BuildFile(macro));
  Write(folder, "resource.vrc", BuildFile(Application()));
  Write(folder, "name31.vdb", BuildFile(RecordDatabase(std::string(31, 'N'))));
  Write(folder, "name32.vdb", BuildFile(RecordDatabase(std::string(32, 'N'))));

  Bytes cut = BuildFile(RecordDatabase());
  // Only the bytes are cut: the header keeps the entry count it was built with.
  cut.resize(90);
  Write(folder, "cut_table.vdb", cut);
  Bytes backwards = BuildFile(RecordDatabase());
  // Only the offset field changes; the record's data stays where the builder put it.
  SetBe32(backwards, EntryOffsetAt(RecordDatabase(), 1), 100);
  Write(folder, "backwards.vdb", backwards);
  Bytes past = BuildFile(Application());
  // An offset this high wraps in 32-bit sums: 0xFFFFFFF0 plus 0x20 gives 0x10, which would seem to
  // lie inside the file. The sum has to be made in 64 bits.
  SetBe32(past, EntryOffsetAt(Application(), 1), 0xFFFFFFF0u);
  Write(folder, "past_end.vrc", past);
  Bytes blocks = BuildFile(withSort);
  // The file has a sort block as well, so moving the application block's offset changes how the
  // two lie to each other.
  SetBe32(blocks, kAppInfoAt, 108);
  Write(folder, "blocks_out_of_order.vdb", blocks);
  Bytes many = BuildFile(RecordDatabase());
  // 65535 is the largest count the 16-bit field can hold, while the table itself does not grow.
  SetBe16(many, kEntryCountAt, 0xFFFF);
  Write(folder, "many_entries.vdb", many);
  return 0;
}
