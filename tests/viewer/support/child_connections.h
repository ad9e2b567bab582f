// Loopback connections made and held by a child process, as this user or as
// the user nobody, for the bridge's check of whose a connection is.
#pragma once

#include <sys/types.h>

namespace testsupport {

class ChildConnections {
 public:
  struct Plan {
    bool asNobody = false;
    int open = 0;            // connections held open, each made in turn
    bool closedOne = false;  // then one more that greets and closes
  };

  // Returns once every connection of the plan is made and the closed one's
  // close is acknowledged (Ready tells whether the child got that far).
  ChildConnections(int port, Plan plan);
  // Lets the child close what it holds and reaps it.
  ~ChildConnections();
  ChildConnections(const ChildConnections&) = delete;
  ChildConnections& operator=(const ChildConnections&) = delete;

  bool Ready() const { return ready_; }
  // Lets the child go; its exit status: 0 when every step went well.
  int End();

 private:
  pid_t child_ = -1;
  int hold_ = -1;  // the child holds its connections until this closes
  bool ready_ = false;
  int status_ = -1;
};

}  // namespace testsupport
