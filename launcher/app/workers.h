// Every thread that the launcher starts (sign-in, session request, update
// check, printing worker, tunnel), from its start until it has been joined.
#pragma once

#include <functional>
#include <vector>

#include "service/worker.h"

class Workers {
 public:
  // `joined` learns of each worker once it has been joined, before it is freed.
  explicit Workers(std::function<void(Worker&)> joined) : joined(std::move(joined)) {}
  // Stops and joins what still runs (only programs that never shut down).
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs `worker` and keeps it; false when it cannot run, and then it is
  // freed. Joins the workers that have ended meanwhile first.
  bool Start(Worker* worker);
  // Joins and frees `worker`, whose end is known (its last report came).
  void Join(Worker* worker);
  // Joins and frees every worker that has ended; true when none is left.
  bool JoinEnded();
  // Asks every worker to stop.
  void StopAll();

  bool Empty() const { return running.empty(); }

 private:
  void JoinAndFree(Worker* worker);

  std::function<void(Worker&)> joined;
  std::vector<Worker*> running;
};
