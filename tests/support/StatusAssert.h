// Assertions on a Status that print its cause when they fail:
//   EXPECT_TRUE(test::IsOk(env.RemoveFile(path)));
//   EXPECT_TRUE(test::FailsWith(ErrorKind::kNotFound, env.RemoveFile(path)));
#pragma once

#include <gtest/gtest.h>

#include "platform/Status.h"

namespace tcv::test {

inline const char* KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNone: return "kNone";
    case ErrorKind::kNotFound: return "kNotFound";
    case ErrorKind::kExists: return "kExists";
    case ErrorKind::kNoSpace: return "kNoSpace";
    case ErrorKind::kAccessDenied: return "kAccessDenied";
    case ErrorKind::kSharingViolation: return "kSharingViolation";
    case ErrorKind::kNotRegularFile: return "kNotRegularFile";
    case ErrorKind::kReadOnly: return "kReadOnly";
    case ErrorKind::kIo: return "kIo";
    case ErrorKind::kBadData: return "kBadData";
    case ErrorKind::kUntrusted: return "kUntrusted";
    case ErrorKind::kOther: return "kOther";
  }
  return "?";
}

inline ::testing::AssertionResult IsOk(const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << status.ToString() << " ["
                                       << KindName(status.kind()) << "]";
}

inline ::testing::AssertionResult FailsWith(ErrorKind kind, const Status& status) {
  if (status.kind() == kind) return ::testing::AssertionSuccess();
  if (status.ok())
    return ::testing::AssertionFailure() << "succeeded, expected " << KindName(kind);
  return ::testing::AssertionFailure() << "expected " << KindName(kind) << ", failed with "
                                       << KindName(status.kind()) << ": " << status.ToString();
}

// A replacement refused because the target is open: Windows says access
// denied or sharing violation depending on the opener's sharing (and Wine
// says access denied for both); either way it is a hold.
inline ::testing::AssertionResult FailsAsHeld(const Status& status) {
  if (status.kind() == ErrorKind::kSharingViolation || status.kind() == ErrorKind::kAccessDenied)
    return ::testing::AssertionSuccess();
  return FailsWith(ErrorKind::kSharingViolation, status);
}

}  // namespace tcv::test
