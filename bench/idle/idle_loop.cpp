// A bare Qt program that turns the way the idle service does between its
// cycles: pending events handled for at most 1 s, then a 5 s sleep, until
// SIGUSR1 or SIGTERM. bench/idle_service.sh sets its figures beside the
// service's. Writes nothing; ends with 0.
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <ctime>

namespace {

std::atomic<bool> g_stop{false};

void stop(int) { g_stop = true; }

void installStop(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  installStop(SIGUSR1);
  installStop(SIGTERM);
  while (!g_stop) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    struct timespec turn = {5, 0};
    nanosleep(&turn, nullptr);
  }
  return 0;
}
