// Any bytes, taken as a viewer package, must give a record or a failure
// without a fault, and a record must read back from its own text as it was.
// Taken as a slot's record text, any bytes must parse or be refused, and a
// record that parses must give the same record again from its own text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/PackageRecord.h"

namespace {

bool Same(const tcv::PackageRecord& a, const tcv::PackageRecord& b) {
  return a.Digest == b.Digest && a.Members == b.Members;
}

void ExpectRoundTrip(const tcv::PackageRecord& record) {
  tcv::PackageRecord back;
  std::string text;
  if (!tcv::PackageRecordText(record, &text).ok() || !tcv::ParsePackageRecord(text, &back) ||
      !Same(back, record))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tcv::PackageRecord record;
  if (tcv::RecordOfPackage(data, size, &record).ok()) ExpectRoundTrip(record);
  if (tcv::ParsePackageRecord(std::string(reinterpret_cast<const char*>(data), size), &record))
    ExpectRoundTrip(record);
  return 0;
}
