#!/usr/bin/perl
# Fails on an include that points against the layers of src/: base is the ground floor; keys and
# backend stand on base; engine on keys and base; app on all four; ui on top of app. The modules
# loaded at run time stand on base, engine and backend.
# Usage: include_directions.pl SRC_DIR
use strict;
use warnings;
use File::Find;

my %allowed = (
  base    => [qw(base)],
  keys    => [qw(base keys)],
  engine  => [qw(base keys engine)],
  backend => [qw(base backend)],
  app     => [qw(base keys engine backend app)],
  ui      => [qw(base keys engine backend app ui)],
  # Modules loaded at run time implement interfaces of the core and see only those.
  modules => [qw(base engine backend)],
);
# main() builds the window, so it is the one file of app that sees ui; it is not part of the core.
my %exempt = ('app/main.cpp' => 1);

my $src = shift @ARGV or die "usage: $0 SRC_DIR\n";
$src =~ s{/+$}{};
my $found = 0;
find({ no_chdir => 1, wanted => sub {
  return unless /\.(cpp|h)$/;
  my $path = $File::Find::name;
  (my $relative = $path) =~ s{^\Q$src\E/}{};
  return if $exempt{$relative};
  my ($folder) = $relative =~ m{^([^/]+)/} or return;
  my $layers = $allowed{$folder} or do {
    print "$path: folder '$folder' has no place in the layers\n";
    $found++;
    return;
  };
  my %ok = map { $_ => 1 } @$layers;
  open(my $fh, '<', $path) or die "$path: $!";
  while (my $line = <$fh>) {
    next unless $line =~ m{^\s*#\s*include\s*"(([^"/]+)/[^"]*)"};
    my ($included, $target) = ($1, $2);
    if ($relative =~ m{^ui/kit/} && exists $allowed{$target} && $included !~ m{^ui/kit/}) {
      print "$path:$.: the kit includes $included\n";
      $found++;
      next;
    }
    next unless exists $allowed{$target};
    next if $ok{$target};
    print "$path:$.: $folder includes $target\n";
    $found++;
  }
}}, $src);
print "$found include(s) against the layers\n" if $found;
exit($found ? 1 : 0);
