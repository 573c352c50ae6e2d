#!/usr/bin/perl
# Fails where a job that has one home in src/base is done another way:
# - requests: only base/http_request.cpp sends them (and base/wakeup waits for a reply);
# - the console: only base/console.cpp writes to standard output;
# - JSON: only base/json.h names the library's types (everything else says Json).
# Usage: one_way.pl SRC_DIR CLI_DIR...
use strict;
use warnings;
use File::Find;

my %homes = (
  requests => { pattern => qr/\bQNetworkReply\b|->(?:get|post|put|sendCustomRequest|deleteResource)\(\s*(?:request|QNetworkRequest)/,
                allowed => qr{(?:^|/)base/(?:http_request|wakeup)\.(?:h|cpp)$} },
  console  => { pattern => qr/\bstdout\b|\bstd::cout\b|\bqStdOut\b/, allowed => qr{(?:^|/)base/console\.cpp$} },
  json     => { pattern => qr/\bnlohmann::/, allowed => qr{(?:^|/)base/json\.h$} },
);

my $found = 0;
find({ no_chdir => 1, wanted => sub {
  return unless /\.(cpp|h)$/;
  my $path = $File::Find::name;
  open(my $fh, '<', $path) or die "$path: $!";
  while (my $line = <$fh>) {
    next if $line =~ m{^\s*//};
    $line =~ s{//.*}{};
    $line =~ s{"(?:\\.|[^"\\])*"}{""}g;
    next if $line =~ /^\s*#\s*include/;
    for my $job (sort keys %homes) {
      next unless $line =~ $homes{$job}{pattern};
      next if $path =~ $homes{$job}{allowed};
      print "$path:$.: $job outside its home in src/base\n";
      $found++;
    }
  }
}}, @ARGV);
print "$found job(s) done outside their home\n" if $found;
exit($found ? 1 : 0);
