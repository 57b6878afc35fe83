// Other processes: the area lock held by one shuts out another, and a
// writer killed between any two of its writes leaves a base that opens,
// reads everything completed before and takes the next message soundly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/msgapi/msgapi.h"
#include "tests/platform/msgapi/msgapi_test_helpers.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/squish/squish_fixtures.h"

namespace {

using namespace msgapi;
using namespace msgapitest;

// Each test sets a second process against the same base and checks what a handle in this process
// then sees. The lock tests either pass single bytes through pipes, so that the two sides act in a
// fixed order, or read a child's exit status. The crash tests set stop_at_step and install
// StopAtStep inside the child, start a change there and reopen the base in the parent. The parent
// never installs the hook itself, so its own later writes run to the end.
int stop_at_step = 0;
// Leaves with _exit, so no destructor runs and no handle is closed in order, much as if the
// process had been killed. Status 0 is what the crash tests take as proof that the step was
// reached.
void StopAtStep(int step) {
  if (step == stop_at_step) _exit(0);
}

TEST(SquishLock, AnotherProcessHoldingTheLockShutsUsOut) {
  // Declared before the session and the areas, so it is destroyed last, after the handles in the
  // directory are closed.
  qvtest::TempDir dir;
  const std::string base = dir / "LOCK";
  ApiSession api;
  Area mine = OpenArea(base);
  ASSERT_TRUE(mine);

  // One byte on locked tells the parent how the child's lock attempt went; one byte on release
  // lets the child write and unlock.
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    Area theirs = OpenArea(base);
    // A failed attempt is reported as 'F' so that the parent's read returns and its assertion
    // fails, instead of waiting for a byte that never comes.
    char c = theirs && theirs->ops->LockArea(theirs.get()) == 0 ? 'L' : 'F';
    if (write(locked[1], &c, 1) != 1) _exit(2);
    if (read(release[0], &c, 1) != 1) _exit(3);
    const bool wrote = WriteNew(theirs.get(), Header("Child", "All", "Held"), "text", "");
    theirs->ops->UnlockArea(theirs.get());
    // Ending here keeps the child from returning into the test runner and going on with the
    // parent's checks. Destructors are skipped, which is why the unlock above is explicit.
    _exit(wrote ? 0 : 4);
  }
  char c = 0;
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');

  // The child holds the lock until the parent writes to release further down, so any wait here
  // could only run out.
  MsgSetLockWait(0);
  EXPECT_EQ(mine->ops->LockArea(mine.get()), -1);
  EXPECT_EQ(MsgLastError(), MsgError::kLocked);
  // A write without the area lock waits for the lock too.
  EXPECT_FALSE(WriteNew(mine.get(), Header("Parent", "All", "Blocked"), "text", ""));
  EXPECT_EQ(MsgLastError(), MsgError::kLocked);
  // Opening needs no lock: it succeeds while the child still holds the area.
  Area other = OpenArea(base);
  ASSERT_TRUE(other);

  ASSERT_EQ(write(release[1], "g", 1), 1);
  int status = 0;
  // Once the child has exited, its message is written and its lock is gone, so the LockArea below
  // cannot race with it.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(mine->ops->LockArea(mine.get()), 0);
  // A second handle in this process is shut out by the first as well.
  EXPECT_EQ(other->ops->LockArea(other.get()), -1);
  EXPECT_TRUE(WriteNew(mine.get(), Header("Parent", "All", "Mine"), "text", ""));
  // The child's "Held" and this handle's "Mine" make two; the refused "Blocked" left nothing. The
  // handle was opened before the child wrote, so it has to pick up the other process's message.
  EXPECT_EQ(mine->numMessages, 2u);
  EXPECT_EQ(mine->ops->UnlockArea(mine.get()), 0);
  EXPECT_EQ(other->ops->LockArea(other.get()), 0);
  // The wait is not tied to an area, so the zero set above would carry over into later tests of
  // this process.
  MsgSetLockWait(10000);
  for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
}

// Exit status of a child process that tries the lock once, exclusive or
// shared: 0 when it got it.
int TriedElsewhere(const std::string& base, bool shared) {
  return InChild([&] {
    MsgSetLockWait(0);
    Area theirs = OpenArea(base, kAreaOpenExisting);
    // A separate status for a failed open, so that a result of 1 can only mean the lock was
    // refused.
    if (!theirs) _exit(2);
    const int got = shared ? theirs->ops->ShareArea(theirs.get()) : theirs->ops->LockArea(theirs.get());
    _exit(got == 0 ? 0 : 1);
  });
}

TEST(SquishLock, TheSharedLockShutsOutWritersAndIsTakenOnlyWhenFree) {
  qvtest::TempDir dir;
  const std::string base = dir / "SHARED";
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"one", "two"})));
  ApiSession api;
  Area mine = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->ops->ShareArea(mine.get()), 0);
  EXPECT_EQ(mine->ops->ShareArea(mine.get()), 0) << "held already";
  EXPECT_EQ(TriedElsewhere(base, false), 1) << "a writer waits for the reader";
  EXPECT_EQ(TriedElsewhere(base, true), 1) << "a second reader goes on without the lock";

  // The holder's own write goes in and leaves the lock shared.
  ASSERT_TRUE(WriteNew(mine.get(), Header("Mine", "All", "Under"), "three", "")) << MsgLastErrorText();
  EXPECT_EQ(mine->numMessages, 3u);
  EXPECT_EQ(TriedElsewhere(base, false), 1);
  Message m;
  ASSERT_TRUE(ReadWhole(mine.get(), 3, m));
  EXPECT_EQ(m.text, "three");

  // ShareArea succeeded twice above, yet one unlock frees the area, as the next check shows: holds
  // are not counted.
  ASSERT_EQ(mine->ops->UnlockArea(mine.get()), 0);
  EXPECT_EQ(TriedElsewhere(base, false), 0);
  EXPECT_EQ(TriedElsewhere(base, true), 0);
  // LockArea turns a shared lock exclusive.
  ASSERT_EQ(mine->ops->ShareArea(mine.get()), 0);
  ASSERT_EQ(mine->ops->LockArea(mine.get()), 0);
  EXPECT_EQ(TriedElsewhere(base, true), 1);
  ASSERT_EQ(mine->ops->UnlockArea(mine.get()), 0);
  // The share and the lock taken over it ended with the single unlock before this, so nothing is
  // left to release and the call fails.
  EXPECT_EQ(mine->ops->UnlockArea(mine.get()), -1);

  // The close lets it go.
  {
    // Nothing unlocks this handle; leaving the block destroys it. The outer handle stays open but
    // holds no lock, so the last check depends on this close alone.
    Area reading = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(reading);
    ASSERT_EQ(reading->ops->ShareArea(reading.get()), 0);
    EXPECT_EQ(reading->numMessages, 3u);
    EXPECT_EQ(TriedElsewhere(base, false), 1);
    ASSERT_TRUE(ReadWhole(reading.get(), 3, m));
    EXPECT_EQ(m.text, "three");
  }
  EXPECT_EQ(TriedElsewhere(base, false), 0);
}

TEST(SquishLock, ABusyLockIsNotWaitedForAndTheAreaReadsWithoutIt) {
  qvtest::TempDir dir;
  const std::string base = dir / "BUSY";
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"one", "two"})));
  ApiSession api;
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    Area theirs = OpenArea(base, kAreaOpenExisting);
    char c = theirs && theirs->ops->LockArea(theirs.get()) == 0 ? 'L' : 'F';
    if (write(locked[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) _exit(3);
    // Written while the other handle reads unlocked: it sees it next call.
    const bool wrote = WriteNew(theirs.get(), Header("Child", "All", "Held"), "three", "");
    _exit(wrote ? 0 : 4);
  }
  char c = 0;
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  MsgSetLockWait(60000);  // a wait would outlast the test
  Area mine = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(mine);
  // Unlike LockArea, ShareArea ignores the long wait set above and reports the busy lock at once.
  EXPECT_EQ(mine->ops->ShareArea(mine.get()), -1);
  EXPECT_EQ(MsgLastError(), MsgError::kLocked);
  Message m;
  ASSERT_TRUE(ReadWhole(mine.get(), 2, m)) << MsgLastErrorText();
  EXPECT_EQ(m.text, "two");

  ASSERT_EQ(write(release[1], "g", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The same handle, opened when there were two messages, finds the third without being reopened.
  ASSERT_TRUE(ReadWhole(mine.get(), 3, m)) << MsgLastErrorText();
  EXPECT_EQ(m.text, "three");
  EXPECT_EQ(mine->numMessages, 3u);
  MsgSetLockWait(10000);
  for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
}

// The base a killed writer started from: two messages and a free frame the
// third message fits (so both placements are tried).
qvtest::SquishFiles StartingBase(bool with_free_frame) {
  qvtest::SquishBaseLayout layout = qvtest::SquishLayoutOfTexts({"one", "two"});
  if (with_free_frame) {
    qvtest::SquishFixtureFrame free_frame;
    free_frame.is_free = true;
    free_frame.free_room = 400;
    // Puts the free frame between the two messages: "one", free, "two".
    layout.frames.insert(layout.frames.begin() + 1, free_frame);
  }
  return qvtest::BuildSquishBase(layout);
}

// Checks count, texts and ids together: each header must carry the id the index gives for its
// number, and ids must rise strictly. A failed ASSERT leaves only this helper, so the caller goes
// on.
void ExpectMessages(AreaHandle* area, const std::vector<std::string>& texts) {
  ASSERT_EQ(area->numMessages, texts.size());
  for (std::uint32_t n = 1; n <= texts.size(); ++n) {
    Message m;
    ASSERT_TRUE(ReadWhole(area, n, m)) << "message " << n << ": " << MsgLastErrorText();
    EXPECT_EQ(m.text, texts[n - 1]);
    EXPECT_EQ(m.header.uniqueId, area->ops->MsgnToUid(area, n));
    if (n > 1) {
      EXPECT_GT(m.header.uniqueId, area->ops->MsgnToUid(area, n - 1));
    }
  }
}

TEST(SquishCrash, AWriterKilledAtAnyStepLeavesAReadableBase) {
  for (bool with_free_frame : {false, true}) {
    for (int step = 1; step <= 4; ++step) {
      SCOPED_TRACE(std::string(with_free_frame ? "into a free frame" : "at the end") + ", step " +
                   std::to_string(step));
      qvtest::TempDir dir;
      const std::string base = dir / "CRASH";
      qvtest::WriteSquishFiles(base, StartingBase(with_free_frame));
      ApiSession api;
      const int status = InChild([&] {
        stop_at_step = step;
        MsgSetWriteStepHook(StopAtStep);
        Area area = OpenArea(base, kAreaOpenExisting);
        // The writer dies holding this lock. The parent's later write succeeds only if the lock
        // went with the process.
        if (!area || area->ops->LockArea(area.get()) != 0) _exit(5);
        WriteNew(area.get(), Header("Killed", "All", "Half"), "three", "");
      });
      ASSERT_EQ(status, 0) << "the writer was not stopped at the step";

      // The header write is the commit: from step 4 on the message is there.
      std::vector<std::string> texts = {"one", "two"};
      // A stop at step 3 leaves "one", "two"; a stop at step 4 leaves "one", "two", "three". The
      // "four" written below comes third or fourth accordingly.
      if (step == 4) texts.push_back("three");
      {
        Area area = OpenArea(base, kAreaOpenExisting);
        ASSERT_TRUE(area) << MsgLastErrorText();
        ExpectMessages(area.get(), texts);
        ASSERT_TRUE(WriteNew(area.get(), Header("Next", "All", "After"), "four", ""));
      }
      texts.push_back("four");
      // The handle that wrote "four" is closed by now, so this one has to find everything in the
      // files.
      Area area = OpenArea(base, kAreaOpenExisting);
      ASSERT_TRUE(area);
      ExpectMessages(area.get(), texts);
      // Parses the raw files without going through the API, to catch damage that reading the
      // messages would not show.
      const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(qvtest::ReadSquishFiles(base));
      for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
    }
  }
}

TEST(SquishCrash, ARemovalKilledAtAnyStepKeepsTheOtherMessages) {
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE(step);
    qvtest::TempDir dir;
    const std::string base = dir / "CRASH";
    qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"one", "two", "three"})));
    ApiSession api;
    const int status = InChild([&] {
      stop_at_step = step;
      MsgSetWriteStepHook(StopAtStep);
      Area area = OpenArea(base, kAreaOpenExisting);
      if (area) area->ops->DeleteMessage(area.get(), 2);
    });
    ASSERT_EQ(status, 0);
    Area area = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(area) << MsgLastErrorText();
    const char* texts[] = {"one", "two", "three"};
    // Message 2 is left out because it may or may not survive, depending on the step. Looking up
    // by id copes with both: id 3 is number 2 if the removal took effect and number 3 if it did
    // not.
    for (std::uint32_t uid : {1u, 3u}) {
      const std::uint32_t n = area->ops->UidToMsgn(area.get(), uid, kUidExact);
      Message m;
      ASSERT_TRUE(n != 0 && ReadWhole(area.get(), n, m)) << "id " << uid;
      EXPECT_EQ(m.text, texts[uid - 1]);
    }
    EXPECT_TRUE(WriteNew(area.get(), Header("Next", "All", "After"), "four", "")) << MsgLastErrorText();
    // The new message gets id 4 whether two or three messages were left, so the id of a removed
    // message is not handed out again.
    EXPECT_EQ(area->ops->MsgnToUid(area.get(), area->numMessages), 4u);
  }
}

TEST(SquishCrash, AHeaderRewriteKilledHalfwayKeepsTheMessage) {
  qvtest::TempDir dir;
  const std::string base = dir / "CRASH";
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"one", "two"})));
  ApiSession api;
  ASSERT_EQ(InChild([&] {
              stop_at_step = 1;
              MsgSetWriteStepHook(StopAtStep);
              Area area = OpenArea(base, kAreaOpenExisting);
              MessageHandle* msg = area ? area->ops->OpenMessage(area.get(), kMessageReadWrite, 2) : nullptr;
              SquishMessageHeader h;
              // Reads the stored header first, so that the rewrite changes the read flag and
              // nothing else.
              if (!msg || area->ops->ReadMessage(msg, &h, 0, 0, nullptr, 0, nullptr) != 0) _exit(5);
              h.attributes |= kAttrRead;
              // Null text and zero lengths make this a rewrite of the header alone.
              area->ops->WriteMessage(msg, 0, &h, nullptr, 0, 0, 0, nullptr);
            }),
            0);
  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area);
  ExpectMessages(area.get(), {"one", "two"});
  Message m;
  ASSERT_TRUE(ReadWhole(area.get(), 2, m));
  // The flag is already stored when step 1 is reached, so even the earliest stop keeps the change
  // as well as the message.
  EXPECT_TRUE(m.header.attributes & kAttrRead);
}

}  // namespace
