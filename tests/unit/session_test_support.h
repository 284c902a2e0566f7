// A fixture for tests of the whole program, headless: each case runs in a
// fresh temporary directory of its own as the working directory, starts from
// a fresh program (Restart), types its keys one after another and runs the
// session to its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "app/program.h"
#include "platform/headless_backend.h"
#include "platform/program_exit.h"
#include "test_files.h"
#include "ui_test_support.h"

namespace refshift {

class SessionFixture : public ::testing::Test {
 protected:
  // name: a part of the temporary directory's name.
  explicit SessionFixture(std::string_view name) : tmp_(name), dir_(tmp_.path()) {}

  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    Restart();
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  // A fresh program: headless terminal, units started, the key clock back
  // at its start.
  void Restart() {
    backend_ = &StartHeadlessUi();
    t_ = 5000;
  }
  // Types the keys one after another, each a little later than the one
  // before (so that the screen is drawn and waiting in between).
  void Keys(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) backend_->PushKey(k, t_ += 100);
  }
  void Text(std::string_view text) {
    for (unsigned char c : text) backend_->PushKey(c, t_ += 100);
  }
  // Runs the session to the end of the program; its exit code.
  int RunToEnd() {
    try {
      RunSession();
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  TempDir tmp_;
  const std::filesystem::path dir_;
  std::filesystem::path old_;
  HeadlessBackend* backend_ = nullptr;
  std::uint64_t t_ = 5000;
};

}  // namespace refshift
