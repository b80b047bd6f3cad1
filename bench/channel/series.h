// One figure's values over the rounds: the smallest, the median and the largest.
#pragma once
#include <vector>

namespace krt::bench {

class Series {
 public:
  void add(double value) { values_.push_back(value); }
  bool empty() const { return values_.empty(); }
  double min() const;
  double median() const;
  double max() const;

 private:
  std::vector<double> values_;
};

}  // namespace krt::bench
