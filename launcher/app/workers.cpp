#include "app/workers.h"

#include <algorithm>

// Nobody is told any more: the owner is going.
Workers::~Workers() {
  joined = nullptr;
  StopAll();
  for (Worker* worker : running) JoinAndFree(worker);
}

// A joinable thread is freed only once joined. Once it is no longer alive,
// only the toolkit's own end of the thread is left, so the join is short.
void Workers::JoinAndFree(Worker* worker) {
  worker->Wait();
  if (joined) joined(*worker);
  delete worker;
}

bool Workers::Start(Worker* worker) {
  JoinEnded();
  if (worker->Run() != wxTHREAD_NO_ERROR) {
    delete worker;
    return false;
  }
  running.push_back(worker);
  return true;
}

void Workers::Join(Worker* worker) {
  const auto found = std::find(running.begin(), running.end(), worker);
  if (found == running.end()) return;
  running.erase(found);
  JoinAndFree(worker);
}

bool Workers::JoinEnded() {
  std::erase_if(running, [this](Worker* worker) {
    if (worker->IsAlive()) return false;
    JoinAndFree(worker);
    return true;
  });
  return running.empty();
}

void Workers::StopAll() {
  for (Worker* worker : running) worker->RequestStop();
}
