// The main of test programs that leave the library's threads running (the
// monitoring loop, the watcher): those threads are detached and never end.
// A normal exit stops them wherever they are, possibly inside the heap's or
// the loader's lock, and then runs the teardown of every library, which can
// wait for such a lock for good: the program hangs after its last test. So
// these programs end without that teardown, once the results are out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
